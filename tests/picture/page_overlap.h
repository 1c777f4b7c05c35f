// How well a found page matches the true one: intersection over union of the
// found quad and the true page (its four corners, or the polygon of the part
// inside the picture).
#pragma once

#include "picture/page_detector.h"

#include <array>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

template <typename Points> double pageOverlap(const PageQuad& found, const Points& truth) {
    const std::vector<cv::Point2f> a(found.begin(), found.end());
    std::vector<cv::Point2f> b;
    for (const auto& p : truth)
        b.emplace_back(float(p.x), float(p.y));
    std::vector<cv::Point2f> common;
    const double shared = cv::intersectConvexConvex(a, b, common, true);
    const double all = cv::contourArea(a) + cv::contourArea(b) - shared;
    return all > 0 ? shared / all : 0;
}

} // namespace pixolancer
