// How well a found page matches the true one: intersection over union of the
// found quad and the true page (its four corners, or the polygon of the part
// inside the picture). The found quad is cut to the picture first: a page
// running off the picture over a corner is found as a quad with that corner
// outside, and both sides of the comparison then stand for what is visible.
#pragma once

#include "picture/convex_part.h"
#include "picture/page_detector.h"

#include <array>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

template <typename Points>
double pageOverlap(const PageQuad& found, const Points& truth, cv::Size picture) {
    const float w = float(picture.width), h = float(picture.height);
    const std::vector<cv::Point2f> a =
        convexPart({found.begin(), found.end()}, {{0, 0}, {w, 0}, {w, h}, {0, h}});
    std::vector<cv::Point2f> b;
    for (const auto& p : truth)
        b.emplace_back(float(p.x), float(p.y));
    if (a.size() < 3 || b.size() < 3)
        return 0;
    // Apart, they share no polygon at all, which contourArea cannot take.
    const std::vector<cv::Point2f> common = convexPart(a, b);
    const double shared = common.size() < 3 ? 0 : cv::contourArea(common);
    const double all = cv::contourArea(a) + cv::contourArea(b) - shared;
    return all > 0 ? shared / all : 0;
}

} // namespace pixolancer
