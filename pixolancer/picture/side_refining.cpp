// The found sides refitted to their edge points, on the working copy and
// then on the picture itself, where a short side turned off its edge is
// turned back first.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

namespace {

// A short side's ends slide along the long sides by up to this share of its
// length, and this many working pixels at most. A place just inside it is
// paper when at most this ratio darker than the brightest quarter of the
// places inside the found side (in a shadow there all are darker), and its
// border where the brightness rises into it by this ratio. The slid side must
// score better than the found one at this share of its places.
constexpr float maxEndSlideShare = 0.2f;
constexpr int maxEndSlide = 20;
constexpr float maxPaperDrop = 1.17f;
constexpr float minEndStep = 1.05f;
constexpr int minSlideGainDivisor = 8;

// Brightness of a colour picture at a point in continuous coordinates,
// bilinear.
float brightnessAt(const cv::Mat& bgr, cv::Point2f p) {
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
}

} // namespace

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

PageQuad PageDetector::slidEnds(const PageQuad& quad, const cv::Mat& bgr, float scale) {
    const cv::Rect2f area(0, 0, float(bgr.cols), float(bgr.rows));
    // A page running off the picture has a side or a corner beyond it, where
    // its sides' ends are not seen.
    const float margin = 2 * scale;
    const cv::Rect2f within(margin, margin, area.width - 2 * margin, area.height - 2 * margin);
    if (!std::all_of(quad.begin(), quad.end(), [&](cv::Point2f p) { return within.contains(p); }))
        return quad;
    const float reachOut = 1.5f * scale;
    const cv::Point2f inner = centreOf(quad);
    float minPaper = 0;
    // Along a short side from a to b, each place with paper inside scores for
    // the side where the brightness rises into it, and each where it falls
    // into it (the desk inside) against.
    const auto score = [&](cv::Point2f a, cv::Point2f b, int samples) {
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const cv::Point2f inward = inwardNormal(a, b, length, inner) * reachOut;
        int total = 0;
        for (int n = 0; n < samples; ++n) {
            const cv::Point2f p = a + (b - a) * (0.1f + 0.8f * (n + 0.5f) / samples);
            if (!area.contains(p + inward) || !area.contains(p - inward))
                continue;
            const float in = brightnessAt(bgr, p + inward), out = brightnessAt(bgr, p - inward);
            total += in >= minPaper && in >= minEndStep * out ? 1 : out >= minEndStep * in ? -1 : 0;
        }
        return total;
    };
    const auto length = [&](int i) { return float(cv::norm(quad[(i + 1) % 4] - quad[i])); };
    const int first = length(0) + length(2) < length(1) + length(3) ? 0 : 1;
    PageQuad slid = quad;
    for (int i = first; i < 4; i += 2) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const cv::Point2f before = a - quad[(i + 3) % 4], after = b - quad[(i + 2) % 4];
        const cv::Point2f alongA = before * (scale / float(cv::norm(before)));
        const cv::Point2f alongB = after * (scale / float(cv::norm(after)));
        const int reach = int(std::min(maxEndSlideShare * length(i) / scale, float(maxEndSlide)));
        const int samples = std::clamp(int(length(i) / (2 * scale)), 16, 48);
        // The paper's brightness along the side, in its light or shadow:
        // where the side is turned off, part of it has the desk inside.
        std::vector<float> inside;
        const cv::Point2f inward = inwardNormal(a, b, length(i), inner) * reachOut;
        for (int n = 0; n < samples; ++n)
            if (const cv::Point2f p = a + (b - a) * ((n + 0.5f) / samples) + inward;
                area.contains(p))
                inside.push_back(brightnessAt(bgr, p));
        if (inside.empty())
            continue;
        std::nth_element(inside.begin(), inside.begin() + 3 * inside.size() / 4, inside.end());
        minPaper = inside[3 * inside.size() / 4] / maxPaperDrop;
        const int current = score(a, b, samples);
        // A side rising into paper along most of it lies on its edge.
        if (current >= samples * 2 / 3)
            continue;
        // The side only turns, its ends sliding opposite ways: moved on whole
        // it would rather meet another edge alongside (a band of print, a
        // passport's pages, a shadow's edge). Each slide of one end is tried
        // with the other's on its own, side by side; the first best of all
        // in order wins.
        std::vector<std::pair<int, int>> bests(size_t(2 * reach + 1));
        cv::parallel_for_(cv::Range(-reach, reach + 1), [&](const cv::Range& range) {
            for (int s = range.start; s < range.end; ++s) {
                std::pair<int, int> best{current, 0};
                for (int t = s > 0 ? -reach : 0; t <= (s < 0 ? reach : 0); ++t)
                    if (const int v = score(a + float(s) * alongA, b + float(t) * alongB, samples);
                        v > best.first)
                        best = {v, t};
                bests[size_t(s + reach)] = best;
            }
        });
        int best = current, bestS = 0, bestT = 0;
        for (int s = -reach; s <= reach; ++s)
            if (const auto [v, t] = bests[size_t(s + reach)]; v > best) {
                best = v;
                bestS = s;
                bestT = t;
            }
        if (best >= current + std::max(2, samples / minSlideGainDivisor)) {
            slid[i] = a + float(bestS) * alongA;
            slid[(i + 1) % 4] = b + float(bestT) * alongB;
        }
    }
    return slid;
}

PageQuad PageDetector::refineOnPicture(const PageQuad& quad, const cv::Mat& bgr, float scale) {
    const auto brightness = [&](cv::Point2f p) { return brightnessAt(bgr, p); };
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
