/*
 * Builds quads from candidate sides and compares them by area: each corner is where neighbouring
 * sides meet, and overlap weighs the shared part against both areas together.
 */
#include "page_geometry.h"

#include "convex_part.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

std::optional<PageQuad> enclosed(const PageLine (&sides)[4]) {
    PageQuad quad;
    for (int i = 0; i < 4; ++i) {
        // Sides given as top, right, bottom, left put corner 0 where left meets top, which is
        // PageQuad's order.
        const auto corner = meet(sides[(i + 3) % 4], sides[i]);
        if (!corner)
            return std::nullopt;
        quad[size_t(i)] = *corner;
    }
    return quad;
}

std::pair<int, int> sampledSpan(const PageLine& line, cv::Size size) {
    const int reach = int(std::hypot(size.width, size.height)) + 1;
    float from = float(-reach), to = float(reach);
    const auto clip = [&](float origin, float along, float high) {
        // A line nearly parallel to these two edges gets no limit from them, even when it lies
        // wholly outside the picture.
        if (std::abs(along) < 1e-6f)
            return;
        const float a = -origin / along, b = (high - origin) / along;
        from = std::max(from, std::min(a, b) - 2);
        to = std::min(to, std::max(a, b) + 2);
    };
    clip(line.origin.x, line.along.x, float(size.width - 1));
    clip(line.origin.y, line.along.y, float(size.height - 1));
    return {int(std::floor(from)), int(std::ceil(to))};
}

double polygonArea(const PageQuad& q) {
    double a = 0;
    for (int i = 0; i < 4; ++i)
        a += cross(q[i], q[(i + 1) % 4]);
    return std::abs(a) / 2;
}

double sharedArea(const PageQuad& a, const PageQuad& b) {
    const std::vector<cv::Point2f> common = convexPart({a.begin(), a.end()}, {b.begin(), b.end()});
    return common.empty() ? 0 : cv::contourArea(common);
}

double quadOverlap(const PageQuad& a, const PageQuad& b) {
    const double shared = sharedArea(a, b);
    const double all = polygonArea(a) + polygonArea(b) - shared;
    // Shared area over combined area: two 10 x 10 squares shifted by 5 share 50 of 150, a third.
    return all > 0 ? shared / all : 0;
}

} // namespace pixolancer
