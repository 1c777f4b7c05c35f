// Makes the paper white: the light falling on the page is estimated at a
// large scale and divided out, so shadows, uneven lighting and tinted paper
// vanish while ink stays dark and coloured areas keep their hue.
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

class BackgroundRemoval {
public:
    // BGR 8-bit, in place. Keeps its working images between calls.
    void apply(cv::Mat& bgr);

private:
    cv::Mat small_;
    cv::Mat gray_;
    cv::Mat light_;
    cv::Mat paperMask_;
    cv::Mat channels_[3];
    cv::Mat tinted_;    // light per channel, small
    cv::Mat lightFull_; // the same at the picture's size
};

} // namespace pixolancer
