/*
 * Serves one fixed picture at any size, keeping the latest scaled copy so that repeated frames of
 * that size need no new resize.
 */
#include "file_picture.h"

#include <opencv2/imgproc.hpp>

namespace pixolancer {

void FilePicture::draw(cv::Size size, std::uint64_t /*tick*/, cv::Mat& bgr) {
    if (size == picture_.size()) {
        picture_.copyTo(bgr);
        return;
    }
    // scaled_ is shared between callers; picture_ is const and needs no lock above.
    std::lock_guard lock(mutex_);
    if (scaled_.size() != size)
        cv::resize(picture_, scaled_, size, 0, 0, cv::INTER_AREA);
    scaled_.copyTo(bgr);
}

} // namespace pixolancer
