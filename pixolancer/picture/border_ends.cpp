// Lines across the ends of two facing borders alike, which close a quad of
// the two: a document's short sides may show too little step for votes of
// their own (beside a checked cloth's pale checks, under a hand or a pen).
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>

namespace pixolancer {

namespace {

// Borders whose ends give a document's short sides: runs of border at least
// this share of the picture's shorter side long; two facing runs within this
// many degrees of each other, alike in length and overlapping by this share
// of the longer; and the most such pairs looked at.
constexpr double minEndRunShare = 0.05;
constexpr double maxEndTurn = 10;
constexpr double minEndOverlap = 0.75;
constexpr size_t maxEndPairs = 12;
// On a checked cloth a pale check, a hand or a shadow's or glare's edge over
// one border's end may cut its run short: the line across the ends then
// turns away from square to the borders by more than this (in degrees), and
// the line square to them through the other border's end closes the quad
// too. Off the cloth a run cut short so is rather some other thing's edge.
constexpr double maxEndSkew = 5;

} // namespace

void PageDetector::addBorderEnds() {
    ends_.clear();
    endPairs_.clear();
    // Each line's best run of border; a line crowded out of its family's
    // strongest closes no quad of its own.
    const double minRun = minEndRunShare * std::min(gray_.cols, gray_.rows);
    std::vector<BorderRun> runs;
    std::vector<const PageLine*> runLines;
    for (const PageLine& line : lines_) {
        if (line.border || line.crowded || line.count == 0)
            continue;
        const BorderRun run = borderRun(line);
        if (cv::norm(run.to - run.from) < minRun)
            continue;
        runs.push_back(run);
        runLines.push_back(&line);
    }
    // Facing runs alike: a document's two opposite sides; the lines through
    // their starts and through their ends close the quad of its sides.
    const float maxTurn = std::sin(float(maxEndTurn * pi / 180));
    const float maxSkew = std::sin(float(maxEndSkew * pi / 180));
    const auto copied = [&](const PageLine& line) {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const PageLine& o) { return !o.border && copies(line, o); });
    };
    struct Ends {
        int strength;
        size_t a, b;
        PageLine first, last;
    };
    std::vector<Ends> found;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size(); ++j) {
            const PageLine &a = *runLines[i], &b = *runLines[j];
            if (std::abs(cross(a.normal, b.normal)) > maxTurn)
                continue;
            const BorderRun& r = runs[i];
            BorderRun q = runs[j];
            const cv::Point2f d = a.along;
            if ((q.to - q.from).dot(d) < 0)
                std::swap(q.from, q.to);
            const cv::Point2f rMid = (r.from + r.to) * 0.5f, qMid = (q.from + q.to) * 0.5f;
            if ((qMid - rMid).dot(r.bright) < minRun || (rMid - qMid).dot(q.bright) < minRun)
                continue;
            const float r0 = r.from.dot(d), r1 = r.to.dot(d), q0 = q.from.dot(d), q1 = q.to.dot(d);
            if (std::min(r1, q1) - std::max(r0, q0) < minEndOverlap * std::max(r1 - r0, q1 - q0))
                continue;
            const PageLine first = lineThrough(r.from, q.from - r.from);
            const PageLine last = lineThrough(r.to, q.to - r.to);
            // Ends run across the borders; where both have a line of their
            // own, the quads of those lines hold this one already.
            if (roughlyHorizontal(first) == roughlyHorizontal(a) ||
                roughlyHorizontal(last) == roughlyHorizontal(a) || (copied(first) && copied(last)))
                continue;
            const int strength = std::min(r.support, q.support);
            const size_t ia = size_t(&a - lines_.data()), ib = size_t(&b - lines_.data());
            found.push_back({strength, ia, ib, first, last});
            // Square to the borders through the end reaching farther out.
            const auto square = [&](cv::Point2f one, cv::Point2f other, float out) {
                return lineThrough((one - other).dot(d) * out >= 0 ? one : other, a.normal);
            };
            const bool onCloth = judgedPitch() > 0;
            const bool firstSkewed = onCloth && std::abs(first.along.dot(d)) > maxSkew;
            const bool lastSkewed = onCloth && std::abs(last.along.dot(d)) > maxSkew;
            const PageLine squareFirst = square(r.from, q.from, -1);
            const PageLine squareLast = square(r.to, q.to, 1);
            if (firstSkewed)
                found.push_back({strength, ia, ib, squareFirst, last});
            if (lastSkewed)
                found.push_back({strength, ia, ib, first, squareLast});
            if (firstSkewed && lastSkewed)
                found.push_back({strength, ia, ib, squareFirst, squareLast});
        }
    std::sort(found.begin(), found.end(),
              [](const Ends& x, const Ends& y) { return x.strength > y.strength; });
    if (found.size() > maxEndPairs)
        found.resize(maxEndPairs);
    for (const Ends& e : found) {
        ends_.push_back(e.first);
        ends_.push_back(e.last);
        endPairs_.emplace_back(e.a, e.b);
    }
    sampleLines(ends_);
}

} // namespace pixolancer
