// The manual crop frame, dragged on the live picture and kept as fractions
// of the shown (turned) picture.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

namespace pixolancer {

// The frame with corners `a` and `b` (fractions of the picture); none when it
// is too thin to crop to, as after a click without a drag.
std::optional<cv::Rect2d> frameBetween(cv::Point2d a, cv::Point2d b);

// The same frame after the picture turns `quarterTurns` clockwise, so that it
// keeps framing the same part of the document.
cv::Rect2d turnFrame(const cv::Rect2d& frame, int quarterTurns);

} // namespace pixolancer
