// The libjpeg colour space that reads or writes pixels of a given order as
// they are, without a conversion copy.
#pragma once

#include "jpeg_codec.h"

#include <cstdio>
#include <jpeglib.h>

namespace pixolancer {

inline J_COLOR_SPACE colorSpaceOf(PixelOrder order) {
    switch (order) {
    case PixelOrder::Rgb:
        return JCS_EXT_RGB;
    case PixelOrder::Gray:
        return JCS_GRAYSCALE;
    case PixelOrder::Bgrx:
        return JCS_EXT_BGRX;
    case PixelOrder::Bgr:
        break;
    }
    return JCS_EXT_BGR;
}

} // namespace pixolancer
