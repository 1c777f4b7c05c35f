#include "manual_frame.h"

#include <algorithm>
#include <cmath>

namespace pixolancer {

namespace {

// One percent of the picture's side: less is a click, not a frame.
constexpr double kThinnest = 0.01;

} // namespace

std::optional<cv::Rect2d> frameBetween(cv::Point2d a, cv::Point2d b) {
    const cv::Rect2d frame(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x),
                           std::abs(a.y - b.y));
    if (frame.width < kThinnest || frame.height < kThinnest)
        return std::nullopt;
    return frame;
}

cv::Rect2d turnFrame(const cv::Rect2d& frame, int quarterTurns) {
    cv::Rect2d turned = frame;
    for (int i = 0; i < ((quarterTurns % 4) + 4) % 4; ++i) {
        // A clockwise quarter turn takes the point (u, v) to (1 - v, u).
        turned = cv::Rect2d(1.0 - turned.y - turned.height, turned.x, turned.height, turned.width);
    }
    return turned;
}

} // namespace pixolancer
