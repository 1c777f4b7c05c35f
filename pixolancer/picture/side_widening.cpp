// A side moved out from the inner edge of a band of print to the
// document's own edge.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <cmath>

namespace pixolancer {

namespace {

// A card's or a passport's print may run to within a few millimetres of its
// edge, as a coloured band darker than a pale desk: the band's inner edge
// then borders better than the document's own. A side moves out to a
// parallel line at most `maxWidening` of the quad's extent beyond it when
// that line has paper just inside it along `minWidenedSupport` of its length
// and the neighbouring sides keep their borders up to it.
constexpr float maxWidening = 0.4f;
constexpr double minWidenedSupport = 0.7;
constexpr double minWidenedNeighbour = 0.5;
// A side may move out to the picture's edge too, where a page running off the
// picture has print close to the edge along its cut: the picture shows
// nothing beyond that edge, so the neighbouring sides must keep paper inside
// them nearly all the way out to it.
constexpr double minNeighbourToEdge = 0.9;

} // namespace

double PageDetector::paperInside(const PageLine& line, cv::Point2f a, cv::Point2f b,
                                 cv::Point2f inward) const {
    // Only the near side inwards is looked at: a thin margin of paper
    // before a band of print is border enough here.
    const cv::Rect inside(0, 0, gray_.cols, gray_.rows);
    const auto at = [&](cv::Point2f p, int& v) {
        const cv::Point q(cvRound(p.x), cvRound(p.y));
        if (!inside.contains(q))
            return false;
        v = gray_.at<uchar>(q);
        return true;
    };
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    int paper = 0, all = 0;
    for (float t = 0; t <= length; t += 1) {
        const cv::Point2f p = a + (b - a) * (length > 0 ? t / length : 0.0f);
        bool seen = false, step = false;
        for (int k = -lineSlack; k <= lineSlack; ++k) {
            const cv::Point2f q = p + float(k) * line.normal;
            // A mat's grid line is as thin as a card's margin and as pale:
            // there the paper must reach on past it.
            int in = 0, deep = 0, out = 0, far = 0;
            if (!at(q + inward * float(stepReach), in) || !at(q - inward * float(stepReach), out) ||
                !at(q - inward * float(2 * stepReach), far) ||
                !at(q + inward * float(grid_ ? 2 * stepReach : stepReach), deep))
                continue;
            seen = true;
            step = step || std::min(in, deep) - std::max(out, far) >= stepLevel;
        }
        all += seen;
        paper += step;
    }
    return all ? double(paper) / all : 0;
}

PageQuad PageDetector::widened(const PageQuad& quad) const {
    PageLine sides[4];
    for (int i = 0; i < 4; ++i)
        sides[i] = lineThrough(quad[i], quad[(i + 1) % 4] - quad[i]);
    const cv::Point2f inner = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
    const auto inwardOf = [&](const PageLine& line) {
        return (inner - line.origin).dot(line.normal) > 0 ? line.normal : -line.normal;
    };
    const float maxTurn = std::sin(float(3 * pi / 180));
    PageLine moved[4] = {sides[0], sides[1], sides[2], sides[3]};
    for (int i = 0; i < 4; ++i) {
        const PageLine& side = sides[i];
        const PageLine& before = sides[(i + 3) % 4];
        const PageLine& after = sides[(i + 1) % 4];
        const cv::Point2f inward = inwardOf(side);
        const cv::Point2f middle = (quad[i] + quad[(i + 1) % 4]) * 0.5f;
        const PageLine through = lineThrough(middle, inward);
        const auto across = meet(through, sides[(i + 2) % 4]);
        if (!across)
            continue;
        const float extent = std::hypot(across->x - middle.x, across->y - middle.y);
        float farthest = 0;
        for (const PageLine& line : lines_) {
            if (line.crowded || std::abs(cross(line.normal, side.normal)) > maxTurn)
                continue;
            const auto a = meet(before, line), b = meet(after, line);
            const auto m = meet(through, line);
            if (!a || !b || !m)
                continue;
            const float out = (middle - *m).dot(inward);
            if (out < 2 || out > maxWidening * extent || out <= farthest)
                continue;
            if (!line.border && paperInside(line, *a, *b, inward) < minWidenedSupport)
                continue;
            // The neighbouring sides from their old corners out to the line.
            const double neighbourSupport = line.border ? minNeighbourToEdge : minWidenedNeighbour;
            if (paperInside(before, quad[i], *a, inwardOf(before)) < neighbourSupport ||
                paperInside(after, quad[(i + 1) % 4], *b, inwardOf(after)) < neighbourSupport)
                continue;
            farthest = out;
            moved[i] = line;
        }
    }
    return enclosed(moved).value_or(quad);
}

} // namespace pixolancer
