// Turning a camera's frame into BGR pixels: MJPEG decoded through
// libjpeg-turbo (scaled while decoding for the live picture), raw formats
// converted.
#pragma once

#include "jpeg/jpeg_codec.h"

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

namespace pixolancer {

// How the pixels of one frame lie in its buffer.
struct FrameLayout {
    std::uint32_t pixelFormat = 0; // V4L2 fourcc
    int width = 0;
    int height = 0;
    std::uint32_t bytesPerLine = 0; // of the first plane; 0 for compressed formats
};

// The formats read here, most wanted first (MJPEG, then the raw formats);
// -1 for a format that cannot be read.
int formatPreference(std::uint32_t pixelFormat);

// The largest size of a width x height picture that fits in `box`, never larger
// than the picture itself.
cv::Size fitInBox(int width, int height, cv::Size box);

// Converts frames, keeping its buffers between calls so that no frame
// allocates; one converter serves one thread.
class FrameConverter {
public:
    // Converts the frame to BGR: at the size that fits in `box` (an MJPEG
    // frame may come out up to an eighth smaller), or at full size when `box`
    // is empty. `bgr` points into the converter's storage and
    // stays valid until the next call. False for a damaged or short frame.
    bool convert(const std::uint8_t* data, std::size_t size, const FrameLayout& layout,
                 cv::Size box, cv::Mat& bgr);
    // Makes and touches the storage a full-size convert() of such frames uses.
    void prepare(const FrameLayout& layout);

private:
    bool convertRaw(const std::uint8_t* data, std::size_t size, const FrameLayout& layout,
                    cv::Mat& bgr);

    JpegReader jpeg_;
    PixelBuffer decoded_;
    cv::Mat converted_;
    cv::Mat scaled_;
};

} // namespace pixolancer
