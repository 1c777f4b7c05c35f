#include "frame_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <linux/videodev2.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

constexpr std::array readableFormats = {
    V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,  V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_UYVY,
    V4L2_PIX_FMT_NV12,  V4L2_PIX_FMT_NV21,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420,
    V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_GREY,
};

bool isJpeg(std::uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

// The size to decode a width x height frame at for a picture of `fit`: the
// smallest of the scales 1/8, 1/4, 1/2 and 1 at most an eighth short of it.
// libjpeg-turbo has fast reduced decodes only at those scales (3/8 costs more
// than 1/2), and most of a large frame's decoding does not depend on the
// scale, so a scale up a little on screen is worth the saving.
cv::Size liveDecodeSize(int width, int height, cv::Size fit) {
    for (const int denominator : {8, 4, 2}) {
        const cv::Size scaled((width + denominator - 1) / denominator,
                              (height + denominator - 1) / denominator);
        if (scaled.width * 8 >= fit.width * 7 && scaled.height * 8 >= fit.height * 7)
            return scaled;
    }
    return {width, height};
}

// A compressed frame may state any size in its header; one larger than the
// stream's negotiated size is damaged, and is refused before decoding.
std::size_t negotiatedPixels(const FrameLayout& layout) {
    if (layout.width <= 0 || layout.height <= 0)
        return 0;
    return std::min(std::size_t(layout.width) * std::size_t(layout.height), kMostPicturePixels);
}

} // namespace

int formatPreference(std::uint32_t pixelFormat) {
    const auto found = std::find(readableFormats.begin(), readableFormats.end(), pixelFormat);
    return found == readableFormats.end() ? -1 : int(found - readableFormats.begin());
}

cv::Size fitInBox(int width, int height, cv::Size box) {
    if (box.width <= 0 || box.height <= 0 || width <= 0 || height <= 0)
        return {width, height};
    const double scale = std::min(double(box.width) / width, double(box.height) / height);
    if (scale >= 1.0)
        return {width, height};
    return {std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale)))};
}

bool FrameConverter::convert(const std::uint8_t* data, std::size_t size, const FrameLayout& layout,
                             cv::Size box, cv::Mat& bgr) {
    cv::Mat whole;
    if (isJpeg(layout.pixelFormat)) {
        // Decoded at a reduced scale near the box: much of the work of a
        // full-size decode is saved.
        const bool fullSize = box.width <= 0 || box.height <= 0;
        const cv::Size wanted =
            liveDecodeSize(layout.width, layout.height, fitInBox(layout.width, layout.height, box));
        jpeg_.limitPixels(negotiatedPixels(layout));
        // Photographs keep full quality; the live picture is only looked at.
        jpeg_.preferSpeed(!fullSize);
        if (!jpeg_.decode(data, size, fullSize ? 0 : wanted.width, fullSize ? 0 : wanted.height,
                          PixelOrder::Bgr, decoded_))
            return false;
        whole = cv::Mat(decoded_.height, decoded_.width, CV_8UC3, decoded_.bytes.data(),
                        decoded_.stride);
    } else {
        if (!convertRaw(data, size, layout, converted_))
            return false;
        whole = converted_;
    }
    const cv::Size fit = fitInBox(whole.cols, whole.rows, box);
    if (fit == whole.size()) {
        bgr = whole;
        return true;
    }
    // Area averaging only where it is needed against aliasing: it costs
    // five times the bilinear scaling for the small steps left after a
    // scaled decode.
    const bool halvedOrMore = fit.width * 2 <= whole.cols;
    cv::resize(whole, scaled_, fit, 0, 0, halvedOrMore ? cv::INTER_AREA : cv::INTER_LINEAR);
    bgr = scaled_;
    return true;
}

void FrameConverter::prepare(const FrameLayout& layout) {
    if (layout.width <= 0 || layout.height <= 0)
        return;
    if (isJpeg(layout.pixelFormat)) {
        decoded_.reshape(layout.width, layout.height, PixelOrder::Bgr);
        std::fill(decoded_.bytes.begin(), decoded_.bytes.end(), std::uint8_t(0));
    } else {
        converted_.create(layout.height, layout.width, CV_8UC3);
        converted_.setTo(cv::Scalar::all(0));
    }
}

bool FrameConverter::convertRaw(const std::uint8_t* data, std::size_t size,
                                const FrameLayout& layout, cv::Mat& bgr) {
    const int w = layout.width;
    const int h = layout.height;
    if (w <= 0 || h <= 0)
        return false;
    // Bytes per pixel of the first plane, and the whole frame's rows of that
    // plane's stride (the 4:2:0 formats carry half as many chroma rows again).
    int pixelBytes = 1;
    int cvType = CV_8UC1;
    std::int64_t rows = h;
    int code = -1;
    switch (layout.pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        pixelBytes = 2;
        cvType = CV_8UC2;
        code = layout.pixelFormat == V4L2_PIX_FMT_YUYV ? cv::COLOR_YUV2BGR_YUYV
                                                       : cv::COLOR_YUV2BGR_UYVY;
        if (w % 2 != 0)
            return false;
        break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        if (w % 2 != 0 || h % 2 != 0)
            return false;
        rows = std::int64_t(h) * 3 / 2;
        code = layout.pixelFormat == V4L2_PIX_FMT_NV12     ? cv::COLOR_YUV2BGR_NV12
               : layout.pixelFormat == V4L2_PIX_FMT_NV21   ? cv::COLOR_YUV2BGR_NV21
               : layout.pixelFormat == V4L2_PIX_FMT_YUV420 ? cv::COLOR_YUV2BGR_I420
                                                           : cv::COLOR_YUV2BGR_YV12;
        break;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        pixelBytes = 3;
        cvType = CV_8UC3;
        code = layout.pixelFormat == V4L2_PIX_FMT_RGB24 ? cv::COLOR_RGB2BGR : -1;
        break;
    case V4L2_PIX_FMT_GREY:
        code = cv::COLOR_GRAY2BGR;
        break;
    default:
        return false;
    }
    // Drivers that leave bytesperline 0 pack their rows: the width gives the stride.
    const std::size_t packed = std::size_t(w) * std::size_t(pixelBytes);
    const std::size_t line = layout.bytesPerLine != 0 ? layout.bytesPerLine : packed;
    if (line < packed || std::int64_t(size / line) < rows)
        return false;
    const cv::Mat frame(int(rows), w, cvType, const_cast<std::uint8_t*>(data), line);
    if (code < 0)
        frame.copyTo(bgr);
    else
        cv::cvtColor(frame, bgr, code);
    return true;
}

} // namespace pixolancer
