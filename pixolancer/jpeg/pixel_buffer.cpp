#include "huge_pages.h"
#include "jpeg_codec.h"

namespace pixolancer {

void PixelBuffer::reshape(int w, int h, PixelOrder o) {
    width = w;
    height = h;
    order = o;
    stride = std::size_t(w) * bytesPerPixel(o);
    const std::size_t needed = stride * std::size_t(h);
    if (bytes.size() < needed) {
        // Made untouched first, so that a full-size frame gets huge pages.
        if (bytes.capacity() < needed) {
            std::vector<std::uint8_t>().swap(bytes);
            bytes.reserve(needed);
            adviseHugePages(bytes.data(), bytes.capacity());
        }
        bytes.resize(needed);
    }
}

} // namespace pixolancer
