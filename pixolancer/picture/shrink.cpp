#include "shrink.h"

#include "image_storage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

void shrinkTo(const cv::Mat& picture, cv::Size size, cv::Mat& result) {
    CV_Assert(size.width <= picture.cols && size.height <= picture.rows);
    thread_local cv::Mat halves[2];
    cv::Mat source = picture;
    for (int i = 0; source.cols >= 2 * size.width && source.rows >= 2 * size.height; i ^= 1) {
        // An odd last row or column is dropped so that the factor stays exactly 2.
        const cv::Mat even = source(cv::Rect(0, 0, source.cols & ~1, source.rows & ~1));
        fitImage(halves[i], cv::Size(even.cols / 2, even.rows / 2), picture.type());
        cv::resize(even, halves[i], halves[i].size(), 0, 0, cv::INTER_AREA);
        source = halves[i];
    }
    fitImage(result, size, picture.type());
    if (source.size() == size)
        source.copyTo(result);
    else
        cv::resize(source, result, size, 0, 0, cv::INTER_LINEAR);
}

cv::Size sizeWithin(cv::Size picture, int longSide) {
    const double f = std::min(1.0, double(longSide) / std::max(picture.width, picture.height));
    return {std::max(1, int(std::lround(picture.width * f))),
            std::max(1, int(std::lround(picture.height * f)))};
}

} // namespace pixolancer
