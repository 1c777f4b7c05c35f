// Reading the picture file that a picture camera shows, within the library's
// size limit: JPEG through the library's own reader, which refuses damaged
// data, other formats through Qt. The station checks the files it is given
// with this too, so that it refuses at start what the library could not show.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

namespace pixolancer {

struct PictureFile {
    cv::Mat bgr;     // empty when the file cannot be used
    QString problem; // why not, in words for a message; empty when it can
};

PictureFile loadPictureFile(const QString& path);

// The same from the file's bytes.
PictureFile decodePictureFile(const std::uint8_t* data, std::size_t size);

} // namespace pixolancer
