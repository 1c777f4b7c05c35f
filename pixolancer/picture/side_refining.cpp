// The found sides refitted to their edge points, on the working copy and
// then on the picture itself.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

PageQuad PageDetector::refine(const PageQuad& quad) {
    const cv::Point2f inner = centreOf(quad);
    PageLine sides[4];
    // Each side is refitted on its own, so the four go side by side.
    cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& range) {
        std::vector<cv::Point2f> sidePoints; // edge points along the side
        for (int i = range.start; i < range.end; ++i) {
            const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
            sides[i] = lineThrough(a, b - a);
            const PageLine& side = sides[i];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            const cv::Point2f inward =
                (inner - a).dot(side.normal) > 0 ? side.normal : -side.normal;

            // Edge points along the side whose brightness rises inwards, away
            // from the corners where the neighbouring side's edges lie.
            sidePoints.clear();
            for (float t = 0.05f * length; t <= 0.95f * length; t += 1) {
                const cv::Point2f p = a + t * side.along;
                for (int k = -lineSlack - 1; k <= lineSlack + 1; ++k) {
                    const cv::Point q(cvRound(p.x + k * side.normal.x),
                                      cvRound(p.y + k * side.normal.y));
                    if (risesTowards(q, inward))
                        sidePoints.emplace_back(q);
                }
            }
            if (sidePoints.size() < 10 || sidePoints.size() < 0.2 * length)
                continue;
            cv::Vec4f fitted;
            cv::fitLine(sidePoints, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
            sides[i] = lineThrough({fitted[2], fitted[3]}, {fitted[0], fitted[1]});
        }
    });

    return enclosed(sides).value_or(quad);
}

PageQuad PageDetector::refineOnPicture(const PageQuad& quad, const cv::Mat& bgr, float scale) {
    // Brightness at a point in continuous coordinates, bilinear.
    const auto brightness = [&](cv::Point2f p) {
        const float x = std::clamp(p.x - 0.5f, 0.0f, float(bgr.cols - 1) - 1e-3f);
        const float y = std::clamp(p.y - 0.5f, 0.0f, float(bgr.rows - 1) - 1e-3f);
        const int x0 = int(x), y0 = int(y);
        const float fx = x - x0, fy = y - y0;
        const auto at = [&](int yy, int xx) {
            const cv::Vec3b& v = bgr.at<cv::Vec3b>(yy, xx);
            return 0.114f * v[0] + 0.587f * v[1] + 0.299f * v[2];
        };
        const int x1 = std::min(x0 + 1, bgr.cols - 1), y1 = std::min(y0 + 1, bgr.rows - 1);
        return (at(y0, x0) * (1 - fx) + at(y0, x1) * fx) * (1 - fy) +
               (at(y1, x0) * (1 - fx) + at(y1, x1) * fx) * fy;
    };
    // The working copy places the border to within about a working pixel:
    // look that far and a little more either side, differencing over half a
    // working pixel so that the sensor's noise averages out.
    const int reach = std::max(3, int(std::ceil(2.5f * scale)));
    const int spacing = std::max(1, int(std::lround(0.5f * scale)));
    const cv::Point2f inner = centreOf(quad);
    const cv::Rect2f pictureArea(0, 0, float(bgr.cols), float(bgr.rows));

    // Each side is refitted on its own, so the four go side by side.
    PageLine sides[4];
    cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& range) {
        std::vector<float> steps(2 * reach + 1), profile(2 * (reach + spacing) + 1);
        std::vector<cv::Point2f> points;
        std::vector<float> strengths;
        for (int i = range.start; i < range.end; ++i) {
            const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
            sides[i] = lineThrough(a, b - a);
            const auto onEdge = [&](float u, float v, float end) {
                return (u < 1 && v < 1) || (u > end - 1 && v > end - 1);
            };
            if (onEdge(a.x, b.x, float(bgr.cols)) || onEdge(a.y, b.y, float(bgr.rows)))
                continue; // where the page runs off the picture
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            const cv::Point2f inward =
                (inner - a).dot(sides[i].normal) > 0 ? sides[i].normal : -sides[i].normal;
            const int samples = std::clamp(int(length / (2 * scale)), 16, 160);
            points.clear();
            strengths.clear();
            int looked = 0;
            for (int n = 0; n < samples; ++n) {
                const cv::Point2f p = a + (b - a) * (0.06f + 0.88f * (n + 0.5f) / samples);
                // A side running to a corner beyond the picture is seen only
                // inside it.
                if (!pictureArea.contains(p))
                    continue;
                ++looked;
                for (int j = 0; j < int(profile.size()); ++j)
                    profile[size_t(j)] = brightness(p + inward * float(j - reach - spacing));
                int best = -1;
                for (int k = 0; k <= 2 * reach; ++k) {
                    steps[size_t(k)] = profile[size_t(k + 2 * spacing)] - profile[size_t(k)];
                    if (best < 0 || steps[size_t(k)] > steps[size_t(best)])
                        best = k;
                }
                if (best <= 0 || best >= 2 * reach || steps[best] < 6)
                    continue;
                // The step's summit, to a fraction of a pixel.
                const float l = steps[best - 1], c = steps[best], r = steps[best + 1];
                const float curvature = l - 2 * c + r;
                const float shift = curvature < 0 ? 0.5f * (l - r) / curvature : 0.0f;
                points.push_back(p +
                                 inward * (float(best - reach) + std::clamp(shift, -0.5f, 0.5f)));
                strengths.push_back(c);
            }
            if (strengths.size() < 8 || strengths.size() < 0.3 * looked)
                continue;
            // Weak steps are shadows, hands and glare over the border: left out.
            std::vector<float> sorted = strengths;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const float typical = sorted[sorted.size() / 2];
            size_t kept = 0;
            for (size_t n = 0; n < strengths.size(); ++n)
                if (strengths[n] >= 0.5f * typical)
                    points[kept++] = points[n];
            points.resize(kept);
            if (kept < 8)
                continue;
            cv::Vec4f fitted;
            cv::fitLine(points, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
            const PageLine refitted = lineThrough({fitted[2], fitted[3]}, {fitted[0], fitted[1]});
            // A refit that turns away or moves off is a stray edge, not the border.
            if (std::abs(refitted.along.dot(sides[i].along)) > 0.995f &&
                std::abs((refitted.origin - a).dot(sides[i].normal)) < reach)
                sides[i] = refitted;
        }
    });

    return enclosed(sides).value_or(quad);
}

} // namespace pixolancer
