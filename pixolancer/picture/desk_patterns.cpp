// Rows of the desk's own pattern among the candidate sides: checked cloth,
// tiles, a cutting mat's grid.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// Desk patterns: parallel lines (within `patternTurn` degrees) at least
// `minPatternGap` apart, with steps of the same sense and at least
// `patternTwin` times as much support.
constexpr double patternTurn = 1.5;
constexpr float minPatternGap = 6;
constexpr double patternTwin = 0.5;
constexpr float patternSlack = 0.15f;
// On a grid a line gives way to a stronger one it is a copy of only below
// this share of its support: a copy a degree off gets far fewer steps than
// the edge it copies, whereas a card's edge a few pixels beside a grid line
// and along it steps about as much as the grid line's flank.
constexpr double copyShare = 0.7;
// Row lines in one direction so few that each may be a lone edge beside its
// own copies in the Hough votes.
constexpr int loneRows = 2;
// A checked cloth or a mat's grid: rows of its pattern each way. A pale
// cloth needs fewer: coarse checks fit only a dozen or so rows across the
// picture, and a mat's grid is dark.
constexpr int minCheckRows = 15;
constexpr int minClothRows = 12;
// Pitch of the checks, in working pixels, from which the page's border keeps
// its direction where the checks meet it.
constexpr float minClearCheckPitch = 32;

} // namespace

void PageDetector::dropPatterns() {
    // Step support of each line, and on which side the brighter area lies.
    const auto support = [&](const PageLine& line) {
        const int plus =
            plusSums_[size_t(line.offset + line.count)] - plusSums_[size_t(line.offset)];
        const int minus =
            minusSums_[size_t(line.offset + line.count)] - minusSums_[size_t(line.offset)];
        return std::pair(std::max(plus, minus), plus >= minus);
    };
    // A checked cloth's or a tiled desk's edges come as a row of parallel
    // steps alike: a line with such a twin on either side is the desk's.
    const float maxTurn = std::sin(float(patternTurn * pi / 180));
    const float maxGap = 0.25f * float(std::min(gray_.cols, gray_.rows));
    // The first and last positions sampled along a line.
    const auto sampledEnds = [](const PageLine& line) {
        const cv::Point2f p0 = line.origin + float(line.first) * line.along;
        return std::pair(p0, p0 + float(line.count - 1) * line.along);
    };
    // Gaps alike as pitches of one row.
    const auto nearPitch = [](float gap, float pitch) {
        return std::abs(gap - pitch) <= patternSlack * pitch + 1;
    };
    // A strong edge leaves copies of itself in the Hough votes a degree or two
    // off, crossing it in the picture or running within a few pixels of it at
    // an end of its way across.
    const auto isCopy = [&](const PageLine& a, const PageLine& b) {
        if (std::abs(cross(a.normal, b.normal)) > maxTurn || a.count == 0)
            return false;
        const auto [p0, p1] = sampledEnds(a);
        const float d0 = (b.origin - p0).dot(b.normal), d1 = (b.origin - p1).dot(b.normal);
        return d0 * d1 <= 0 || std::min(std::abs(d0), std::abs(d1)) < minPatternGap;
    };
    // The pitch of the row of desk pattern that line `i` is one of, or 0;
    // `skipCopies` leaves its own copies out of its twins. The picture cuts
    // every row at its outermost line, which has a twin on one side only:
    // with `outermost`, a line a cloth's pitch beside a line of a row at
    // that pitch, where the twin on its other side would lie beyond the
    // picture, is of the row too. Coarse checks leave few lines to a row,
    // and the outermost ones, bordered all along, outline strips of the
    // cloth that crowd a small document's outline out. `gaps` holds the
    // gaps to its twins.
    std::vector<float> linePitches(lines_.size(), 0);
    const cv::Rect2f picture(0, 0, float(gray_.cols), float(gray_.rows));
    const auto atClothPitch = [&](float gap, float pitch) {
        return nearPitch(gap, pitch) && nearPitch(pitch, checkPitch_);
    };
    const auto rowPitch = [&](size_t i, bool skipCopies, bool outermost, std::vector<float>& gaps) {
        const PageLine& a = lines_[i];
        const auto [strength, brighterPlus] = support(a);
        if (a.border || strength == 0)
            return 0.0f;
        const auto [p0, p1] = sampledEnds(a);
        gaps.clear();
        for (size_t j = 0; j < lines_.size(); ++j) {
            const PageLine& b = lines_[j];
            if (j == i || b.border || std::abs(cross(a.normal, b.normal)) > maxTurn)
                continue;
            const bool same = a.normal.dot(b.normal) > 0;
            const auto [twinStrength, twinPlus] = support(b);
            if ((twinPlus == brighterPlus) != same || twinStrength < patternTwin * strength ||
                (skipCopies && isCopy(a, b)))
                continue;
            const float gap = (b.origin - a.origin).dot(a.normal);
            if (std::abs(gap) < minPatternGap || std::abs(gap) > maxGap)
                continue;
            gaps.push_back(gap);
            const cv::Point2f beyond = -gap * a.normal;
            if (outermost && atClothPitch(std::abs(gap), linePitches[j]) &&
                !picture.contains(p0 + beyond) && !picture.contains(p1 + beyond))
                return std::abs(gap);
        }
        // Twins as far away on either side: the line is one of a row, whose
        // pitch is the nearest such pair's gap.
        float pitch = 0;
        for (const float g : gaps)
            for (const float h : gaps)
                if (g > 0 && h < 0 && nearPitch(-h, g) && (pitch == 0 || g < pitch))
                    pitch = g;
        return pitch;
    };
    // Each line is judged on its own, so lines go side by side.
    const auto forEachLine = [&](const auto& judge) {
        cv::parallel_for_(cv::Range(0, int(lines_.size())), [&](const cv::Range& range) {
            std::vector<float> gaps;
            for (int i = range.start; i < range.end; ++i)
                judge(size_t(i), gaps);
        });
    };
    std::vector<char> pattern(lines_.size(), 0);
    std::vector<float> pitches;
    int rows[2] = {0, 0};
    forEachLine([&](size_t i, std::vector<float>& gaps) {
        linePitches[i] = rowPitch(i, false, false, gaps);
    });
    for (size_t i = 0; i < lines_.size(); ++i) {
        const float pitch = linePitches[i];
        pattern[i] = pitch > 0;
        if (pitch > 0) {
            pitches.push_back(pitch);
            ++rows[roughlyHorizontal(lines_[i]) ? 0 : 1];
        }
    }
    // A pale checked cloth has many rows both ways over a mostly light
    // picture; a page's print makes a few, a cutting mat is dark. So is a
    // cloth in a shadow, told apart from a mat by its colour.
    checkPitch_ = 0;
    if (std::min(rows[0], rows[1]) >= minClothRows &&
        (shadedCloth_ || cv::mean(gray_)[0] >= minPaleLevel)) {
        std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
        checkPitch_ = pitches[pitches.size() / 2];
    }
    // Rows both ways on a desk that is no pale cloth: a cutting mat's grid.
    grid_ = std::min(rows[0], rows[1]) >= minCheckRows && checkPitch_ == 0;
    // On a checked cloth or a printed desk a row line is often told only by
    // its own copies either side; but a lone row line in its direction makes
    // no row with its copies, or a document's strongest side would pass for
    // the desk's. On a checked cloth the rows' outermost lines join them.
    forEachLine([&](size_t i, std::vector<float>& gaps) {
        pattern[i] = pattern[i] ? rows[roughlyHorizontal(lines_[i]) ? 0 : 1] > loneRows ||
                                      rowPitch(i, true, false, gaps) > 0
                                : checkPitch_ > 0 && rowPitch(i, true, true, gaps) > 0;
    });
    // On a grid a line clearly weaker than a stronger line it is a copy of
    // is dropped: a grid line's copies fill every place left for a small
    // document's sides, and a page side's copies a degree off, given room,
    // outline the page askew. So is a line along the grid's rows with less
    // than half a row line's support: the mat's thin lines outvote a small
    // card's sides yet show little step. A page's print makes rows as well,
    // but too few to be the grid's.
    const std::vector<char> inRow = pattern;
    std::vector<char> gridRow(lines_.size(), 0);
    for (size_t i = 0; i < lines_.size() && grid_; ++i) {
        int parallel = 0;
        for (size_t k = 0; k < lines_.size() && inRow[i]; ++k)
            parallel += inRow[k] && std::abs(cross(lines_[i].normal, lines_[k].normal)) <= maxTurn;
        gridRow[i] = parallel >= minCheckRows;
    }
    for (size_t j = 0; j < lines_.size() && grid_; ++j) {
        const int strength = support(lines_[j]).first;
        for (size_t i = 0; i < lines_.size() && !pattern[j] && !lines_[j].border; ++i)
            pattern[j] = i < j && isCopy(lines_[i], lines_[j])
                             ? strength < copyShare * support(lines_[i]).first
                             : gridRow[i] && strength < patternTwin * support(lines_[i]).first &&
                                   std::abs(cross(lines_[i].normal, lines_[j].normal)) <= maxTurn;
    }
    // On a grid a line with fewer steps than the shortest side must border
    // along can be no side: the mat's thin lines are ridges, no steps, and
    // make no rows above, yet would take a small document's sides' places in
    // their family. Where the mat's squares span only a few working pixels,
    // its grid shows too few rows to be told, but its colour tells the mat.
    const double minSteps = minSideSupport * minSideShare * std::min(gray_.cols, gray_.rows);
    for (size_t i = 0; i < lines_.size() && onMat(); ++i)
        pattern[i] = pattern[i] || (!lines_[i].border && support(lines_[i]).first < minSteps);
    // Each pair of one family's lines makes quads with each pair of the
    // other's: a family with few lines leaves room for more of the other,
    // as long as the quads are no more than two full families make. A wood
    // grain's streaks outvote a small document's short sides, with only the
    // document's long sides across them.
    int families[2] = {0, 0};
    for (size_t i = 0; i < lines_.size(); ++i)
        families[roughlyHorizontal(lines_[i]) ? 0 : 1] += !pattern[i] && !lines_[i].border;
    const auto pairs = [](int n) { return n * (n - 1) / 2; };
    int allowed[2];
    for (int f = 0; f < 2; ++f) {
        const int others = std::max(1, pairs(std::min(families[1 - f], maxLinesPerFamily)));
        allowed[f] = maxLinesPerFamily;
        while (allowed[f] < families[f] && pairs(allowed[f] + 1) * others <=
                                               pairs(maxLinesPerFamily) * pairs(maxLinesPerFamily))
            ++allowed[f];
    }
    // A strong edge brings Hough lines a fraction of a degree apart, each
    // through it: past the family's strongest, a copy of a line kept, about
    // the picture's middle, takes no room from a weaker edge (a small card's
    // other long side beside its band).
    const cv::Point2f middle(gray_.cols / 2.0f, gray_.rows / 2.0f);
    families[0] = families[1] = 0;
    size_t kept = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (pattern[i])
            continue;
        const int f = roughlyHorizontal(lines_[i]) ? 0 : 1;
        if (!lines_[i].border && families[f] >= maxLinesPerFamily &&
            std::any_of(lines_.begin(), lines_.begin() + std::ptrdiff_t(kept),
                        [&](const PageLine& of) {
                            return !of.border && copiesAround(lines_[i], of, middle);
                        }))
            continue;
        if (!lines_[i].border && ++families[f] > allowed[f])
            continue;
        lines_[i].crowded = !lines_[i].border && families[f] > maxLinesPerFamily;
        lines_[kept++] = lines_[i];
    }
    lines_.resize(kept);
}

bool PageDetector::onFineChecks() const {
    return checkPitch_ > 0 && checkPitch_ < minClearCheckPitch;
}

} // namespace pixolancer
