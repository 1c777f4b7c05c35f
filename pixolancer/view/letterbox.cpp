/*
 * Scales by the smaller of the two side ratios and centres the result; points are mapped through
 * that same rectangle.
 */
#include "letterbox.h"

#include <algorithm>
#include <cmath>

namespace pixolancer {

cv::Rect letterbox(cv::Size picture, cv::Size box) {
    if (picture.empty() || box.empty())
        return {};
    // A 1920x1080 picture in an 800x600 box: min(0.417, 0.556) gives 800x450 at (0, 75).
    const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                  static_cast<double>(box.height) / picture.height);
    const int width =
        std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, box.width);
    // A very flat picture could round to height 0; it keeps one pixel.
    const int height =
        std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, box.height);
    return {(box.width - width) / 2, (box.height - height) / 2, width, height};
}

cv::Point2d boxPointOnPicture(cv::Point2d point, cv::Size picture, cv::Size box) {
    const cv::Rect shown = letterbox(picture, box);
    if (shown.empty())
        return {};
    return {std::clamp((point.x - shown.x) / shown.width, 0.0, 1.0),
            std::clamp((point.y - shown.y) / shown.height, 0.0, 1.0)};
}

} // namespace pixolancer
