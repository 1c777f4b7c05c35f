// The JPEG reader on any bytes: header, scaled decode, full decode, in each
// pixel order. The limit is kept low so that headers stating large pictures
// stay cheap; the limit itself is tested on its own.
#include "jpeg/jpeg_codec.h"

#include <cstdlib>

using namespace pixolancer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t mostPixels = 4'000'000;
    JpegReader reader(mostPixels);
    int width = 0;
    int height = 0;
    const bool sized = reader.readSize(data, size, &width, &height);
    if (sized && (width <= 0 || height <= 0 || std::size_t(width) * height > mostPixels))
        std::abort();
    PixelBuffer out;
    for (const PixelOrder order : {PixelOrder::Bgr, PixelOrder::Gray, PixelOrder::Bgrx}) {
        if (reader.decode(data, size, 0, 0, order, out) &&
            (!sized || out.width != width || out.height != height ||
             out.bytes.size() < out.stride * std::size_t(out.height)))
            std::abort(); // a full decode that succeeds has the header's size
    }
    if (reader.decode(data, size, 64, 48, PixelOrder::Rgb, out) &&
        (!sized || out.width > width || out.height > height))
        std::abort();
    return 0;
}
