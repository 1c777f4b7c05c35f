// How well a found page matches the true one: intersection over union of the
// found quad and the true page (its four corners, or the polygon of the part
// inside the picture). The found quad is cut to the picture first: a page
// running off the picture over a corner is found as a quad with that corner
// outside, and both sides of the comparison then stand for what is visible.
#pragma once

#include "picture/page_detector.h"

#include <array>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

// The part of `subject` inside the convex polygon `clip`, clipped edge by
// edge; unlike cv::intersectConvexConvex it keeps its footing when the two
// share a side, as a page cut at the picture's edge does with the picture.
inline std::vector<cv::Point2f> convexPart(std::vector<cv::Point2f> subject,
                                           const std::vector<cv::Point2f>& clip) {
    double turning = 0;
    for (size_t i = 0; i < clip.size(); ++i)
        turning += clip[i].cross(clip[(i + 1) % clip.size()]);
    const double sense = turning >= 0 ? 1 : -1;
    for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
        const cv::Point2f a = clip[i], b = clip[(i + 1) % clip.size()];
        const auto side = [&](cv::Point2f p) { return sense * double((b - a).cross(p - a)); };
        std::vector<cv::Point2f> kept;
        for (size_t j = 0; j < subject.size(); ++j) {
            const cv::Point2f p = subject[j], q = subject[(j + 1) % subject.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                kept.push_back(p);
            if ((sp >= 0) != (sq >= 0))
                kept.push_back(p + (q - p) * float(sp / (sp - sq)));
        }
        subject = std::move(kept);
    }
    return subject;
}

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
    const double shared = cv::contourArea(convexPart(a, b));
    const double all = cv::contourArea(a) + cv::contourArea(b) - shared;
    return all > 0 ? shared / all : 0;
}

} // namespace pixolancer
