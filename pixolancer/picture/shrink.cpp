#include "shrink.h"

#include "image_storage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// `picture` halved while it stays at least twice `size`: the last halving is
// made into `last`, those before it into `halves` in turn.
cv::Mat halved(const cv::Mat& picture, cv::Size size, cv::Mat& last, cv::Mat (&halves)[2]) {
    const auto halvable = [&](cv::Size s) {
        return s.width >= 2 * size.width && s.height >= 2 * size.height;
    };
    cv::Mat source = picture;
    for (int i = 0; halvable(source.size()); i ^= 1) {
        // An odd last row or column is dropped so that the factor stays exactly 2.
        const cv::Mat even = source(cv::Rect(0, 0, source.cols & ~1, source.rows & ~1));
        const cv::Size half(even.cols / 2, even.rows / 2);
        cv::Mat& target = halvable(half) ? halves[i] : last;
        fitImage(target, half, picture.type());
        cv::resize(even, target, half, 0, 0, cv::INTER_AREA);
        source = target;
    }
    return source;
}

} // namespace

void shrinkTo(const cv::Mat& picture, cv::Size size, cv::Mat& result) {
    CV_Assert(size.width <= picture.cols && size.height <= picture.rows);
    thread_local cv::Mat halves[2], last;
    const cv::Mat source = halved(picture, size, last, halves);
    fitImage(result, size, picture.type());
    if (source.size() == size)
        source.copyTo(result);
    else
        cv::resize(source, result, size, 0, 0, cv::INTER_LINEAR);
}

cv::Mat halvedFor(const cv::Mat& picture, cv::Size size, cv::Mat& storage) {
    CV_Assert(size.width <= picture.cols && size.height <= picture.rows);
    thread_local cv::Mat halves[2];
    return halved(picture, size, storage, halves);
}

cv::Size sizeWithin(cv::Size picture, int longSide) {
    const double f = std::min(1.0, double(longSide) / std::max(picture.width, picture.height));
    return {std::max(1, int(std::lround(picture.width * f))),
            std::max(1, int(std::lround(picture.height * f)))};
}

} // namespace pixolancer
