// The part of a convex polygon inside another, for a page cut to the
// picture it runs off.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace pixolancer {

// The part of the convex polygon `subject` inside the convex polygon `clip`
// (corners in either turning sense), clipped one side of `clip` at a time;
// unlike cv::intersectConvexConvex it keeps its footing when the two share a
// side, as a page cut at the picture's edge does with the picture. Empty
// when they do not overlap.
std::vector<cv::Point2f> convexPart(std::vector<cv::Point2f> subject,
                                    const std::vector<cv::Point2f>& clip);

} // namespace pixolancer
