// JPEG reading and writing through libjpeg-turbo, shared by the capture
// library (photographs, MJPEG frames) and the station (gallery thumbnails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pixolancer {

// Byte order of one pixel. Bgrx is four bytes, the last one 0xFF: on a
// little-endian machine it is Qt's QImage::Format_RGB32 as is.
enum class PixelOrder { Bgr, Rgb, Gray, Bgrx };

constexpr int bytesPerPixel(PixelOrder order) {
    switch (order) {
    case PixelOrder::Gray:
        return 1;
    case PixelOrder::Bgrx:
        return 4;
    case PixelOrder::Bgr:
    case PixelOrder::Rgb:
        break;
    }
    return 3;
}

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

    // Rows packed without padding; grows storage only when needed, never shrinks it.
    void reshape(int w, int h, PixelOrder o);
    ImageView view() const { return {bytes.data(), width, height, stride, order}; }
};

struct JpegWriteOptions {
    int quality = 75; // 1 to 100
    int dpiX = 0;     // JFIF density in dots per inch, 1 to 65535; both 0 leave it unset
    int dpiY = 0;
};

// Writes JPEG files; keeps its compressed-data buffer between calls.
// Baseline JPEG, libjpeg's standard Huffman tables, 4:2:0 chroma for colour.
class JpegWriter {
public:
    JpegWriter();
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // Compresses into memory; the result stays valid until the next call.
    // False for an empty view, a quality outside 1..100, a density outside the
    // range above (or only one of the two given), or any libjpeg error.
    bool encode(const ImageView& image, const JpegWriteOptions& options, const std::uint8_t** data,
                std::size_t* size);
    // Compresses and writes the file whole: it appears complete or not at all,
    // and a failure leaves an earlier file of that name as it was.
    bool writeFile(const std::string& path, const ImageView& image,
                   const JpegWriteOptions& options);
    // Grows the compressed-data buffer to `bytes` now and touches it, so that
    // a later picture of that size does not grow it while being encoded.
    void reserve(std::size_t bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The largest picture the library works with. A header may state up to
// 65500 x 65500 pixels in a few bytes; larger pictures are refused before
// anything is allocated for them.
constexpr std::size_t kMostPicturePixels = 100'000'000;

// Reads JPEG data (files, MJPEG frames, also frames without Huffman tables,
// which get the standard tables). Each picture is read by a fresh libjpeg
// decompressor, so no table from an earlier picture stands in for one that a
// camera frame leaves out; the reader keeps nothing between calls but its limit.
class JpegReader {
public:
    // Pictures of more than `mostPixels` (by their header) are refused.
    explicit JpegReader(std::size_t mostPixels = kMostPicturePixels) : mostPixels_(mostPixels) {}
    void limitPixels(std::size_t mostPixels) { mostPixels_ = mostPixels; }
    // Fast decoding for pictures only looked at (a live picture): libjpeg's
    // integer fast DCT, plain chroma upsampling, no block smoothing. A little
    // less exact; never for a photograph or a file. Off at first.
    void preferSpeed(bool fast) { fast_ = fast; }

    // Size of the picture in the header, without decoding it; false for a
    // picture over the limit.
    bool readSize(const std::uint8_t* data, std::size_t size, int* width, int* height);
    // Decodes at the smallest of libjpeg's M/8 scales whose result is still at
    // least minWidth x minHeight (0 x 0: full size) into `out`, reusing its storage.
    // False, with `out` unspecified, when the data is no JPEG libjpeg can
    // convert to `order`, when the picture is over the limit, or when it would
    // come out damaged: its coded data is corrupt or ends before the picture
    // does (libjpeg would fill the rest grey). A single-scan picture that lacks
    // only its end marker, as some cameras send, decodes.
    bool decode(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight,
                PixelOrder order, PixelBuffer& out);

private:
    std::size_t mostPixels_;
    bool fast_ = false;
};

// Reads a whole file with one read and closes it; false when it is missing, not
// a regular file, empty, larger than maxBytes or unreadable.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes = std::size_t(1) << 31);

// Writes bytes to a hidden temporary file beside `path`, flushes it to the disk
// and renames it over `path`; on failure the temporary file is removed.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace pixolancer
