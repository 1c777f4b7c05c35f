#include "page_detector.h"

#include <algorithm>
#include <cmath>

namespace pixolancer {

cv::Size straightenedSize(const PageQuad& q, cv::Size pictureSize) {
    const auto length = [](cv::Point2f a, cv::Point2f b) {
        return std::hypot(double(a.x - b.x), double(a.y - b.y));
    };
    const double longestWidth = std::max(length(q[0], q[1]), length(q[3], q[2]));
    const double longestHeight = std::max(length(q[0], q[3]), length(q[1], q[2]));

    // The rectangle's proportions from its image under a pinhole camera whose
    // axis meets the picture's middle (Zhang and He, "Whiteboard scanning and
    // image enhancement", 2007). The focal length comes from the two vanishing
    // points; when a pair of sides is (nearly) parallel it cannot, and a
    // document camera's usual one is taken: the error it brings shrinks with
    // the perspective that makes it unknown.
    const cv::Point2d middle(pictureSize.width / 2.0, pictureSize.height / 2.0);
    const auto at = [&](int i) { return cv::Vec3d(q[i].x - middle.x, q[i].y - middle.y, 1); };
    const cv::Vec3d m1 = at(0), m2 = at(1), m3 = at(3), m4 = at(2);
    const double k2 = m1.cross(m4).dot(m3) / m2.cross(m4).dot(m3);
    const double k3 = m1.cross(m4).dot(m2) / m3.cross(m4).dot(m2);
    const cv::Vec3d n2 = k2 * m2 - m1, n3 = k3 * m3 - m1; // directions of width and height
    const double usualFocal = std::max(pictureSize.width, pictureSize.height);
    double focal2 = -(n2[0] * n3[0] + n2[1] * n3[1]) / (n2[2] * n3[2]);
    if (!std::isfinite(focal2) || focal2 < std::pow(0.3 * usualFocal, 2) ||
        focal2 > std::pow(5 * usualFocal, 2))
        focal2 = usualFocal * usualFocal;
    const double widthSquared = n2[0] * n2[0] + n2[1] * n2[1] + focal2 * n2[2] * n2[2];
    const double heightSquared = n3[0] * n3[0] + n3[1] * n3[1] + focal2 * n3[2] * n3[2];
    double aspect = std::sqrt(widthSquared / heightSquared);
    if (!std::isfinite(aspect) || aspect <= 0)
        aspect = longestWidth / longestHeight;

    const double height = std::max(longestHeight, longestWidth / aspect);
    return {std::max(1, int(std::lround(aspect * height))), std::max(1, int(std::lround(height)))};
}

} // namespace pixolancer
