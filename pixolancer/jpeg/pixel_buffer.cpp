#include "jpeg_codec.h"

namespace pixolancer {

void PixelBuffer::reshape(int w, int h, PixelOrder o) {
    width = w;
    height = h;
    order = o;
    stride = std::size_t(w) * bytesPerPixel(o);
    const std::size_t needed = stride * std::size_t(h);
    if (bytes.size() < needed) {
        bytes.resize(needed);
    }
}

} // namespace pixolancer
