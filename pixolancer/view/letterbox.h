// A picture shown whole in a box, its proportions kept, black bars filling
// the rest: where it lands, and where a point of the box falls on it.
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

// The part of `box` the picture covers, centred.
cv::Rect letterbox(cv::Size picture, cv::Size box);

// A point of the box, in pixels from its top-left corner, as fractions 0..1
// of the picture's width and height; points on the bars go to the nearest
// edge of the picture.
cv::Point2d boxPointOnPicture(cv::Point2d point, cv::Size picture, cv::Size box);

} // namespace pixolancer
