// JPEG reading and writing through libjpeg-turbo, shared by the capture
// library (photographs, MJPEG frames) and the station (gallery thumbnails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixolancer {

enum class PixelOrder { Bgr, Rgb, Gray };

// A borrowed view of 8-bit pixels.
struct ImageView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0; // bytes per row
    PixelOrder order = PixelOrder::Bgr;
};

// Owned pixels whose storage is kept between uses, so that a decoder or a
// frame queue does not pay for fresh memory on every picture.
struct PixelBuffer {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    PixelOrder order = PixelOrder::Bgr;

    void reshape(int w, int h, PixelOrder o); // grows storage only when needed
    ImageView view() const { return {bytes.data(), width, height, stride, order}; }
};

struct JpegWriteOptions {
    int quality = 75; // 1 to 100
    int dpiX = 0;     // JFIF density in dots per inch; 0 leaves it unset
    int dpiY = 0;
};

// Writes JPEG files; keeps its compressed-data buffer between calls.
class JpegWriter {
public:
    JpegWriter();
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // Compresses into memory; the result stays valid until the next call.
    bool encode(const ImageView& image, const JpegWriteOptions& options,
                const std::uint8_t** data, std::size_t* size);
    // Compresses and writes the file whole: it appears complete or not at all.
    bool writeFile(const std::string& path, const ImageView& image,
                   const JpegWriteOptions& options);

private:
    struct State;
    State* state_;
};

// Reads JPEG data (files, MJPEG frames, also frames without Huffman tables).
class JpegReader {
public:
    JpegReader();
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Size of the picture in the header, without decoding it.
    bool readSize(const std::uint8_t* data, std::size_t size, int* width, int* height);
    // Decodes at the smallest of libjpeg's M/8 scales whose result is still at
    // least minWidth x minHeight (0 x 0: full size) into `out`, reusing its storage.
    bool decode(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight,
                PixelOrder order, PixelBuffer& out);

private:
    struct State;
    State* state_;
};

// Reads a whole file with one read; false when it is missing, empty or larger than maxBytes.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes = std::size_t(1) << 31);

// Writes bytes to a temporary file beside `path` and renames it over `path`.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace pixolancer
