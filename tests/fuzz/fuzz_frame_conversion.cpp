// A camera frame of any format the library reads, with the size, stride and
// preview box a driver and a window could give, converted for the live
// picture and at full size. The first 12 bytes are the frame's description,
// the rest its bytes.
#include "devices/v4l2/frame_conversion.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <linux/videodev2.h>

using namespace pixolancer;

namespace {

constexpr std::array formats = {
    V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,  V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_UYVY,
    V4L2_PIX_FMT_NV12,  V4L2_PIX_FMT_NV21,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420,
    V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_GREY,   V4L2_PIX_FMT_H264,
};

std::uint16_t take16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | at[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t described = 12;
    if (size < described)
        return 0;
    FrameLayout layout;
    layout.pixelFormat = formats[data[0] % formats.size()];
    // Sizes up to 2047 keep each run quick; the code sees no difference.
    layout.width = take16(data + 1) % 2048;
    layout.height = take16(data + 3) % 2048;
    // Most drivers state the packed stride or none; some pad it.
    std::uint32_t bytesPerLine = 0;
    std::memcpy(&bytesPerLine, data + 5, sizeof bytesPerLine);
    layout.bytesPerLine = data[9] & 1 ? bytesPerLine % 8192 : 0;
    const cv::Size box(data[10] * 4, data[11] * 4);

    FrameConverter converter;
    cv::Mat bgr;
    for (const cv::Size wanted : {box, cv::Size()}) {
        if (!converter.convert(data + described, size - described, layout, wanted, bgr))
            continue;
        if (bgr.type() != CV_8UC3 || bgr.empty() ||
            std::size_t(bgr.total()) > std::size_t(layout.width) * std::size_t(layout.height))
            std::abort();
    }
    return 0;
}
