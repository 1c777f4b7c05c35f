// The bytes of a picture camera's file, of any format: refused with a reason,
// or a picture within the library's limit.
#include "devices/virtual/picture_file_loading.h"
#include "jpeg/jpeg_codec.h"

#include <cstdlib>

using namespace pixolancer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PictureFile file = decodePictureFile(data, size);
    if (file.bgr.empty() == file.problem.isEmpty())
        std::abort(); // a picture, or a reason why not: never both, never neither
    if (!file.bgr.empty() &&
        (file.bgr.type() != CV_8UC3 || std::size_t(file.bgr.total()) > kMostPicturePixels))
        std::abort();
    return 0;
}
