// A picture file filmed as it is: a camera whose one resolution is the
// picture's size. Lets tests and demonstrations feed a known picture through
// the whole library.
#pragma once

#include "devices/virtual/virtual_camera.h"

#include <mutex>

namespace pixolancer {

class FilePicture final : public VirtualPicture {
public:
    explicit FilePicture(cv::Mat bgr) : picture_(std::move(bgr)) {}

    cv::Size size() const { return picture_.size(); }
    void draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) override;

private:
    const cv::Mat picture_;
    std::mutex mutex_;
    cv::Mat scaled_; // the last size other than the picture's own
};

} // namespace pixolancer
