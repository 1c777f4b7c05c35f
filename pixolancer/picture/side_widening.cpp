// A side moved out from the inner edge of a band of print to the
// document's own edge, or in from a row of a checked cloth to the page's.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"
#include "shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>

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
// On a checked cloth the pale checks beside the document's edge are as
// bright as its margin, and only the darker ones make its step: there the
// line needs paper inside it along `minClothWidenedSupport`, where one
// neighbouring side's own edge points go on out to it.
constexpr double minClothWidenedSupport = 0.5;
// There a card's photo may border as well as its band: its inner edge, past
// which the quad's side then lies, stands farther in from the card's own
// edge than a band's, up to `maxClothWidening` of the quad's extent, on a
// card of up to `maxCardShare` of the picture (past a larger sheet's side lie
// a mat's wide squares).
constexpr float maxClothWidening = 0.55f;
constexpr double maxCardShare = 0.2;
// Beside a card's band the neighbouring sides run out to its edge over less
// than a check, which may be a pale one along all of it: on a checked cloth
// one neighbouring side with paper inside it will do, where the line has
// paper inside along `minWidenedSupport` and the quad covers no more than
// `maxOneNeighbourShare` of the picture (a card or a slip; past a large
// sheet's side lie a mat's wide squares, as plain along it as a band).
constexpr double maxOneNeighbourShare = 0.3;
// A side may move out to the picture's edge too, where a page running off the
// picture has print close to the edge along its cut: the picture shows
// nothing beyond that edge, so the neighbouring sides must keep paper inside
// them nearly all the way out to it.
constexpr double minNeighbourToEdge = 0.9;
// The document's edge beyond a band may get no line of its own: the band's
// outer edge a few pixels inside it is stronger and takes its Hough votes.
// Offsets out from the side where step edges rising inwards run along it,
// over `minEdgeRun` of it, are candidates too; those must have the
// neighbouring sides' own edge points going on out to them along
// `minNeighbourEdges` of the way (a desk's light or a check beyond a side
// gives paper inside its neighbours, not their edge). Found on the band, the
// neighbours may lie a pixel or two off the border beside it.
constexpr double minEdgeRun = 0.3;
constexpr double minNeighbourEdges = 0.5;
// Beside a card's pale check its corner leaves a neighbouring side no step:
// on a checked cloth, where the run has paper inside along
// `minWidenedSupport`, that side's edge points need only go on along
// `minPaleCornerEdges` of the way out to it, the other's along
// `minNeighbourEdges`.
constexpr double minPaleCornerEdges = 0.25;
constexpr int neighbourSlack = lineSlack + 2;
// A passport opened flat has a fold between its pages: a soft dark valley
// with paper about as bright on either side, which neither a page's edge nor
// a card's band makes. A side lying along such a valley over `minFold` of it
// may move out about one page width, between `minFoldWidening` and
// `maxFoldWidening` of the extent, to the other page's outer edge: that page
// is often pale beside a pale desk or partly under a hand, so its edge needs
// paper inside it along `minFoldSupport` and one neighbouring side's own
// edge points going on out to it.
constexpr double minFold = 0.5;
constexpr float minFoldWidening = 0.7f;
constexpr float maxFoldWidening = 1.3f;
constexpr double minFoldSupport = 0.25;
// On a pale desk that page's edge may give too few edge points for either.
// It is then looked for on the strip beyond the fold, straightened: across
// it, the brighter part of each row along the fold (past print, a pen or a
// hand), averaged, leaves out the noise. The edge steps down there by `minFarStep` or more,
// between `minFarPage` and `maxFarPage` of the extent out (the two pages are
// alike), with no step half as large on the way out to it (a shadow or print
// across the page) nor the desk as bright again just beyond it, and steps
// down along `minFarSteady` of the fold's length. A clearer step would have
// made edge points: a strong one is some other thing's edge.
constexpr float minFarPage = 0.85f;
constexpr float maxFarPage = 1.2f;
constexpr float minFarStep = 4;
constexpr float maxFarStep = 2 * stepLevel;
constexpr double minFarSteady = 0.5;
// A lamp's shadow across the page may have its edge, sharper than the
// page's own border in the shadow beyond it, taken for a side: that edge
// runs on over the desk past both the side's ends, stepping up inwards along
// `minShadowPast` of the desk up to `shadowRun` of the side's length past
// each, by `minShadowStep` of its step along the side or more (a page's own
// edge lying on the shadow's adds its step to the shadow's). Such a side
// moves out to the page's border as a band's does, at a turn of up to
// `maxShadowTurn` degrees (the shadow's edge runs its own way), where one
// neighbouring side has paper inside it out to that border, or to a run of
// edge points with none: in the shadow a pale page steps up from the desk
// faintly. The border is no shadow's edge itself (a page lying in the light
// beside one).
constexpr float shadowRun = 0.3f;
constexpr float minShadowStep = 0.9f;
constexpr double minShadowPast = 0.7;
constexpr double maxShadowTurn = 6;
// On a checked cloth a line of the checks beyond the side may have paper
// inside it and the neighbouring sides' borders going on out to it, where
// the page's sides run along the checks' rows. What the side would move out
// over tells the two apart: a card's band or margin runs plain along the
// side, whereas the checks alternate along every row across them, by
// `maxCheckSpread` or more between their pale and their dark quarter.
constexpr float maxCheckSpread = 2 * stepLevel;
// On a checked cloth a quad may run on past the page's side to a row of the
// checks: between them lies the cloth. A side with the cloth inside it, up
// to where paper begins, along `minPulledStretches` of its stretches (a pen,
// a hand or glare may lie over the others), is pulled in to there, as far as
// `maxPullIn` of the quad's extent; the checks alternate by `minAlternation`
// or more on average along the rows it is pulled over, or, where glare
// takes much of their contrast, by half that, the brightness half a pitch on
// differing `minGlaredRepeat` times as much as a pitch on (print and a pen's
// edge repeat at no pitch).
constexpr float maxPullIn = 0.8f;
constexpr double minPulledStretches = 0.5;
constexpr double minAlternation = 2 * stepLevel;
constexpr double minGlaredRepeat = 2;
// There also an outline within the page (a table's rule, the edge of a band
// of print) may close the best quad, where the page's own side beside pale
// checks brings no line: a side with paper just outside it along
// `minPaperOutside` of it is pushed out, as far as `maxPushOut` of the
// quad's extent, to where the cloth begins stretch by stretch along it
// (rows that change from check to check over `minClothRows` of a pitch on,
// where a line of print is narrower); there it must have paper just inside
// along `minPushedPaper` of it and less than `minPaperOutside` just outside.
// A line of print right beyond the side (a narrow margin's) may hide the
// paper just outside it: up to `maxPaperOutsideReach` steps' reach out, past
// the line, paper then shows along `minPushedPaper` of the side, more than a
// row of the checks' pale ones does.
constexpr double minPaperOutside = 0.4;
constexpr int maxPaperOutsideReach = 3;
constexpr float maxPushOut = 1.0f;
constexpr double minPushedPaper = 0.6;
constexpr double minClothRows = 0.75;

// A pen lying across a side's way out hides its border there: it is darker
// than paper by `minCoverDepth` or more, far more than a card's band, its
// photo or a shadow makes it, and the places it covers are left out of the
// shares of border and paper along the way. Paper is as bright as
// `paperShare` of the places just inside the quad's outline.
constexpr int minCoverDepth = 16 * stepLevel;
constexpr double paperShare = 0.75;

// Whether `gray` at p is darker than `level`.
bool darkerAt(const cv::Mat& gray, cv::Point2f p, int level) {
    const cv::Point q(cvRound(p.x), cvRound(p.y));
    return q.x >= 0 && q.y >= 0 && q.x < gray.cols && q.y < gray.rows && gray.at<uchar>(q) < level;
}

// The strip of `size` beyond the side from a to b (inside towards `inward`),
// straightened: its pixel (x, y) lies y pixels out from the side, x pixels on
// from a tenth of the way along it.
void straightenBeyond(const cv::Mat& gray, cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                      cv::Size size, cv::Mat& strip) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const cv::Point2f along = (b - a) / std::max(length, 1.0f);
    const cv::Point2f origin = a + 0.1f * length * along;
    const cv::Matx23f toGray(along.x, -inward.x, origin.x, along.y, -inward.y, origin.y);
    cv::warpAffine(gray, strip, toGray, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
}

// How much the strip's row y differs from itself half a pitch on and a whole
// pitch on, summed along the stretch `window` long from x0: the first well
// above the second where it alternates at the cloth's pitch. Near the
// strip's end the row is read back from x instead.
std::pair<int, int> alternationOf(const cv::Mat& strip, int y, int x0, int window) {
    const uchar* const pixels = strip.ptr<uchar>(y);
    const auto on = [&](int x, int step) { return x + step < strip.cols ? x + step : x - step; };
    int opposite = 0, repeat = 0;
    for (int x = x0; x < x0 + window; ++x) {
        opposite += std::abs(pixels[x] - pixels[on(x, window / 2)]);
        repeat += std::abs(pixels[x] - pixels[on(x, window)]);
    }
    return {opposite, repeat};
}

// Offset out from the side from a to b (a fold, with the quad reaching
// `extent` inwards) where the page beyond the fold ends on a checked cloth of
// `pitch`: its pale checks leave that edge no step, but past it the rows
// along the fold turn from pale to dark half a pitch on and repeat a pitch
// on, where paper, print, a pen or a hand follows no pitch. Found stretch by
// stretch, where the rows out to it alternate so little on average and the
// next few so much, the edge must lie as far out along most of them; 0 where
// it does not.
float clothBeyond(const cv::Mat& gray, cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                  float extent, float pitch) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const int r = stepReach;
    const int window = std::max(8, int(pitch));
    const int nearest = std::max(2 * r, int(minFarPage * extent));
    const int farthest = int(maxFarPage * extent);
    const cv::Size size(int(0.8f * length) + window, farthest + 2 * r);
    if (size.width < 2 * window || nearest > farthest)
        return 0;
    const cv::Rect2f picture(0, 0, float(gray.cols), float(gray.rows));
    const cv::Point2f along = (b - a) / length;
    cv::Mat strip;
    straightenBeyond(gray, a, b, inward, size, strip);
    // Per row, how much more the stretch alternates than it repeats, added
    // up row by row.
    std::vector<double> alternation(size_t(size.height + 1));
    std::vector<int> edges;
    int stretches = 0;
    for (int x0 = 0; x0 + 2 * window <= size.width; x0 += window / 2) {
        // Beyond the picture the strip only repeats its edge.
        const cv::Point2f far =
            a + (0.1f * length + float(x0 + window)) * along - float(farthest + 2 * r) * inward;
        if (!picture.contains(far))
            continue;
        ++stretches;
        for (int y = 0; y < size.height; ++y) {
            const auto [opposite, repeat] = alternationOf(strip, y, x0, window);
            alternation[size_t(y + 1)] =
                alternation[size_t(y)] + double(opposite - repeat) / window;
        }
        const auto mean = [&](int from, int to) {
            return (alternation[size_t(to)] - alternation[size_t(from)]) / (to - from);
        };
        for (int y = nearest; y <= farthest; ++y)
            if (mean(y, y + 2 * r) >= minAlternation) {
                if (mean(2 * r, y) < minAlternation / 2)
                    edges.push_back(y);
                break;
            }
    }
    if (edges.empty())
        return 0;
    const auto middle = edges.begin() + edges.size() / 2;
    std::nth_element(edges.begin(), middle, edges.end());
    const int edge = *middle;
    const auto near =
        std::count_if(edges.begin(), edges.end(), [&](int y) { return std::abs(y - edge) <= r; });
    return near >= 2 && near >= minFarSteady * stretches ? float(edge) : 0;
}

// The spread between the darker and the paler quarter of the strip's row y
// along the stretch `window` long from x0; `row` is room for it.
int spreadOf(const cv::Mat& strip, int y, int x0, int window, std::vector<uchar>& row) {
    const uchar* const pixels = strip.ptr<uchar>(y) + x0;
    row.assign(pixels, pixels + window);
    const auto darker = row.begin() + window / 4, paler = row.begin() + window * 3 / 4;
    std::nth_element(row.begin(), darker, row.end());
    const int dark = *darker;
    std::nth_element(darker, paler, row.end());
    return *paler - dark;
}

// A side of a quad looked along stretch by stretch over a strip beside it:
// from a to b, `inward` towards the quad's inside; the strip, 0.8 of the side
// long from a tenth of the way, reaches `depth` of the quad's extent across.
struct SideStrip {
    cv::Point2f a, b, inward, along;
    float length = 0;
    cv::Size size;
    // The middle of the stretch `window` long from x0, on the side.
    cv::Point2f stretchAt(int x0, int window) const {
        return a + (0.1f * length + float(x0 + window / 2)) * along;
    }
};

// Side i of `quad` with a strip long enough for a stretch and deep enough
// for a few rows, or nothing.
std::optional<SideStrip> sideStrip(const PageQuad& quad, size_t i, float depth, int window) {
    SideStrip side;
    side.a = quad[i];
    side.b = quad[(i + 1) % 4];
    side.length = std::hypot(side.b.x - side.a.x, side.b.y - side.a.y);
    side.inward = inwardNormal(side.a, side.b, side.length, centreOf(quad));
    const cv::Point2f middle = (side.a + side.b) * 0.5f;
    const cv::Point2f c = quad[(i + 2) % 4], d = quad[(i + 3) % 4];
    const auto across = meet(lineThrough(middle, side.inward), lineThrough(c, d - c));
    if (!across)
        return std::nullopt;
    side.size = cv::Size(int(0.8f * side.length), int(depth * cv::norm(*across - middle)));
    if (side.size.width < window || side.size.height < 4 * stepReach)
        return std::nullopt;
    side.along = (side.b - side.a) / side.length;
    return side;
}

} // namespace

PageQuad PageDetector::pulledIn(const PageQuad& quad) const {
    const float pitch = judgedPitch();
    const int window = std::max(8, int(pitch));
    const cv::Rect2f picture(0, 0, float(gray_.cols), float(gray_.rows));
    PageLine sides[4];
    bool moved = false;
    cv::Mat strip;
    std::vector<uchar> row;
    std::vector<int> starts;
    std::vector<cv::Point2f> paperEdge;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        sides[i] = lineThrough(a, b - a);
        // Strip pixel (x, y) lies y pixels in from the side.
        const auto side = sideStrip(quad, i, maxPullIn, window);
        if (!side)
            continue;
        const cv::Point2f inward = side->inward;
        const cv::Size size = side->size;
        const auto stretchAt = [&](int x0) { return side->stretchAt(x0, window); };
        // Stretches a pitch long, each overlapping the next by half: the
        // cloth's rows bend across the picture, but little along one. A side
        // along the picture's edge may lie a fraction of a pixel beyond it:
        // a pixel in is where it starts.
        starts.clear();
        for (int x0 = 0; x0 + window <= size.width; x0 += window / 2)
            if (picture.contains(stretchAt(x0) + inward))
                starts.push_back(x0);
        const auto enough = [&](size_t n) {
            return n >= 2 && n >= minPulledStretches * double(starts.size());
        };
        // Paper begins at the first few rows in a row as plain along the
        // stretch as paper between its print, looked for among the strip's
        // first `rows`; -1 where none begins there.
        const auto paperFrom = [&](int x0, int rows) {
            int plainRows = 0;
            for (int y = 0; y < rows; ++y) {
                plainRows =
                    spreadOf(strip, y, x0, window, row) < maxCheckSpread ? plainRows + 1 : 0;
                if (plainRows == stepReach)
                    return y - stepReach + 1;
            }
            return -1;
        };
        // Most sides have paper right inside them: the rows next to the side
        // tell, before the whole strip is straightened.
        const int near = 3 * stepReach;
        straightenBeyond(gray_, a, b, -inward, {size.width, near}, strip);
        if (!enough(size_t(std::count_if(starts.begin(), starts.end(), [&](int x0) {
                const int from = paperFrom(x0, near);
                return from < 0 || from >= 2 * stepReach;
            }))))
            continue;
        straightenBeyond(gray_, a, b, -inward, size, strip);
        paperEdge.clear();
        for (const int x0 : starts) {
            const int from = paperFrom(x0, size.height);
            if (from < 2 * stepReach)
                continue;
            // Up to there, the cloth: along every row, it turns from pale to
            // dark half a pitch on and repeats a pitch on, where print, a hand
            // or a pen's edge follows no pitch.
            double opposite = 0, repeat = 0;
            for (int y = 0; y < from; ++y) {
                const auto [rowOpposite, rowRepeat] = alternationOf(strip, y, x0, window);
                opposite += rowOpposite;
                repeat += rowRepeat;
            }
            const double alternation = opposite - repeat, least = minAlternation * from * window;
            if (alternation >= least ||
                (2 * alternation >= least && opposite >= minGlaredRepeat * repeat))
                paperEdge.push_back(stretchAt(x0) + inward * float(from));
        }
        if (!enough(paperEdge.size()))
            continue;
        cv::Vec4f fitted;
        cv::fitLine(paperEdge, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
        sides[i] = lineThrough({fitted[2], fitted[3]}, {fitted[0], fitted[1]});
        moved = true;
    }
    return moved ? enclosed(sides).value_or(quad) : quad;
}

bool PageDetector::paperOutside(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const {
    if (sideEvenness(a, b, inward, -1).all >= minPaperOutside)
        return true;
    for (int out = 2; out <= maxPaperOutsideReach; ++out)
        if (sideEvenness(a, b, inward, -float(out)).all >= minPushedPaper)
            return true;
    return false;
}

PageQuad PageDetector::pushedOut(const PageQuad& quad) const {
    const float pitch = judgedPitch();
    const int window = std::max(8, int(pitch));
    const cv::Rect2f picture(0, 0, float(gray_.cols), float(gray_.rows));
    PageLine sides[4];
    bool moved = false;
    cv::Mat strip;
    std::vector<uchar> row;
    std::vector<int> starts, offsets;
    std::vector<bool> spreads;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        sides[i] = lineThrough(a, b - a);
        // Strip pixel (x, y) lies y pixels out from the side.
        const auto side = sideStrip(quad, i, maxPushOut, window);
        if (!side || !paperOutside(a, b, side->inward))
            continue;
        const cv::Point2f inward = side->inward;
        const cv::Size size = side->size;
        const auto stretchAt = [&](int x0) { return side->stretchAt(x0, window); };
        const cv::Point2f c = quad[(i + 2) % 4], d = quad[(i + 3) % 4];
        starts.clear();
        for (int x0 = 0; x0 + window <= size.width; x0 += window / 2)
            if (picture.contains(stretchAt(x0)))
                starts.push_back(x0);
        straightenBeyond(gray_, a, b, inward, size, strip);
        // The cloth begins at the first few rows in a row that change from
        // check to check along the stretch, past the paper and its print,
        // with most rows of the pitch on from there changing so too; beside
        // a pale check it shows only past the edge, beside a dark one right
        // at it.
        const int pitchRows = std::max(stepReach, int(pitch));
        offsets.clear();
        for (const int x0 : starts) {
            spreads.clear();
            for (int y = 0; y < size.height; ++y)
                spreads.push_back(spreadOf(strip, y, x0, window, row) >= maxCheckSpread);
            for (int y = 0, run = 0; y < size.height; ++y) {
                run = spreads[size_t(y)] ? run + 1 : 0;
                const int from = y - stepReach + 1;
                if (run < stepReach || from + pitchRows > size.height ||
                    std::count(spreads.begin() + from, spreads.begin() + from + pitchRows, true) <
                        minClothRows * pitchRows)
                    continue;
                if (from >= 2 * stepReach && picture.contains(stretchAt(x0) - inward * float(from)))
                    offsets.push_back(from);
                break;
            }
        }
        if (offsets.size() < 2 || offsets.size() < minPulledStretches * double(starts.size()))
            continue;
        std::sort(offsets.begin(), offsets.end());
        // The cloth's checks change along a row only past the blur of the
        // edge: there, or up to a step's reach short of it, the side has
        // paper inside it and the cloth outside, clearest at the edge, where
        // one pushed over a row of pale checks (beside a card) or past a pen
        // beyond the page has the cloth inside. A photo or print beyond the
        // side may pass for the cloth along a few stretches: past them, the
        // cloth begins at the stretches' middle offset.
        const auto before = lineThrough(d, a - d), after = lineThrough(b, c - b);
        double clearest = 0;
        PageLine pushed;
        for (const size_t share : {size_t(4), size_t(2)}) {
            const int nearest = offsets[offsets.size() / share];
            for (int out = nearest - stepReach; out <= nearest; ++out) {
                const PageLine line = lineThrough(a - inward * float(out), b - a);
                const auto p = meet(line, before), q = meet(line, after);
                if (!p || !q)
                    continue;
                const double in = sideEvenness(*p, *q, inward, 1).all;
                const double beyond = sideEvenness(*p, *q, inward, -1).all;
                if (in >= minPushedPaper && beyond < minPaperOutside && in - beyond > clearest) {
                    clearest = in - beyond;
                    pushed = line;
                }
            }
            if (clearest > 0)
                break;
        }
        if (clearest == 0)
            continue;
        sides[i] = pushed;
        moved = true;
    }
    return moved ? enclosed(sides).value_or(quad) : quad;
}

double PageDetector::paperInside(const PageLine& line, cv::Point2f a, cv::Point2f b,
                                 cv::Point2f inward, int covered) const {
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
    int paper = 0, all = 0, hidden = 0;
    for (float t = 0; t <= length; t += 1) {
        const cv::Point2f p = a + (b - a) * (length > 0 ? t / length : 0.0f);
        if (darkerAt(gray_, p + inward * float(stepReach), covered)) {
            ++hidden;
            continue;
        }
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
    if (hidden > all)
        all += hidden;
    return all ? double(paper) / all : 0;
}

bool PageDetector::risesTowards(cv::Point2f p, cv::Point2f towards) const {
    const cv::Point q(cvRound(p.x), cvRound(p.y));
    if (q.x < 0 || q.y < 0 || q.x >= edges_.cols || q.y >= edges_.rows || !edges_.at<uchar>(q))
        return false;
    const cv::Point2f g(gradX_.at<short>(q), gradY_.at<short>(q));
    return g.dot(towards) >= 0.9f * std::hypot(g.x, g.y);
}

double PageDetector::edgesAlong(const PageLine& line, cv::Point2f a, cv::Point2f b,
                                cv::Point2f inward, int covered) const {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    int found = 0, all = 0, hidden = 0;
    for (float t = 0; t <= length; t += 1) {
        const cv::Point2f p = a + (b - a) * (length > 0 ? t / length : 0.0f);
        if (darkerAt(gray_, p + inward * float(stepReach), covered)) {
            ++hidden;
            continue;
        }
        ++all;
        for (int k = -neighbourSlack; k <= neighbourSlack; ++k)
            if (risesTowards(p + float(k) * line.normal, inward)) {
                ++found;
                break;
            }
    }
    if (hidden > all)
        all += hidden;
    return all ? double(found) / all : 0;
}

std::vector<int> PageDetector::edgeRuns(cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                                        int reach) const {
    std::vector<int> runs(size_t(reach + 2), 0);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const cv::Point2f along = (b - a) / std::max(length, 1.0f);
    // The edge points of the strip out to `reach`, placed along and out from
    // the side; away from the corners, where the neighbouring sides' edges lie.
    const cv::Point2f out = -float(reach + 1) * inward;
    const std::array<cv::Point2f, 4> corners{a, b, a + out, b + out};
    const cv::Rect strip = cv::boundingRect(corners) & cv::Rect(0, 0, edges_.cols, edges_.rows);
    if (strip.empty())
        return runs;
    std::vector<cv::Point> stripEdges;
    cv::findNonZero(edges_(strip), stripEdges);
    for (const cv::Point& e : stripEdges) {
        const cv::Point2f p(float(e.x + strip.x), float(e.y + strip.y));
        const float t = (p - a).dot(along);
        const int o = cvRound((a - p).dot(inward));
        if (t >= 0.05f * length && t <= 0.95f * length && o >= 2 && o <= reach &&
            risesTowards(p, inward))
            ++runs[size_t(o)];
    }
    return runs;
}

double PageDetector::foldAlong(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const {
    const cv::Rect inside(0, 0, gray_.cols, gray_.rows);
    const auto at = [&](cv::Point2f p) {
        const cv::Point q(cvRound(p.x), cvRound(p.y));
        return inside.contains(q) ? int(gray_.at<uchar>(q)) : -1;
    };
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    int folds = 0, all = 0;
    // Away from the corners, where a hand holding the pages open may lie.
    for (float t = 0.1f * length; t <= 0.9f * length; t += 2) {
        const cv::Point2f p = a + (b - a) * (t / length);
        // The side may lie on either flank of the valley: its bottom near
        // it, the paper on either side the brightest a little beyond, past
        // any print close to the fold.
        int bottom = 256;
        cv::Point2f deepest = p;
        for (int k = -stepReach; k <= stepReach; ++k) {
            const int v = at(p + float(k) * inward);
            if (v >= 0 && v < bottom) {
                bottom = v;
                deepest = p + float(k) * inward;
            }
        }
        int in = -1, out = -1;
        for (int k = stepReach; k <= 3 * stepReach; ++k) {
            in = std::max(in, at(deepest + float(k) * inward));
            out = std::max(out, at(deepest - float(k) * inward));
        }
        if (bottom > 255 || in < 0 || out < 0)
            continue;
        ++all;
        const int depth = std::min(in, out) - bottom;
        folds += depth >= stepLevel && 2 * std::abs(in - out) <= depth;
    }
    return all ? double(folds) / all : 0;
}

bool PageDetector::shadowEdge(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const {
    const cv::Rect inside(0, 0, gray_.cols, gray_.rows);
    // The step up towards `inward` across p, if both sides lie in the picture.
    const auto stepAt = [&](cv::Point2f p, int& step) {
        const cv::Point in(cvRound(p.x + stepReach * inward.x),
                           cvRound(p.y + stepReach * inward.y));
        const cv::Point out(cvRound(p.x - stepReach * inward.x),
                            cvRound(p.y - stepReach * inward.y));
        if (!inside.contains(in) || !inside.contains(out))
            return false;
        step = int(gray_.at<uchar>(in)) - gray_.at<uchar>(out);
        return true;
    };
    const auto median = [](std::vector<int>& steps) {
        const auto middle = steps.begin() + steps.size() / 2;
        std::nth_element(steps.begin(), middle, steps.end());
        return *middle;
    };
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const cv::Point2f along = (b - a) / std::max(length, 1.0f);
    std::vector<int> steps, past;
    for (float t = 0.1f * length; t <= 0.9f * length; t += 1)
        if (int step = 0; stepAt(a + t * along, step))
            steps.push_back(step);
    // Clear of the neighbouring sides' own steps beside the corners, each
    // end seen over half its way at least.
    for (const auto& [end, out] : {std::pair(a, -along), std::pair(b, along)}) {
        int strong = 0, seen = 0, looked = 0;
        for (float t = float(2 * stepReach); t <= shadowRun * length; t += 1, ++looked)
            if (int step = 0; stepAt(end + t * out, step)) {
                ++seen;
                strong += step >= stepLevel;
                past.push_back(step);
            }
        if (seen == 0 || 2 * seen < looked || strong < minShadowPast * seen)
            return false;
    }
    return !steps.empty() && median(past) >= minShadowStep * median(steps);
}

float PageDetector::farPageEdge(const cv::Mat& gray, cv::Point2f a, cv::Point2f b,
                                cv::Point2f inward, float extent) const {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const int r = stepReach;
    const int nearest = std::max(2 * r, int(minFarPage * extent));
    const int farthest = int(maxFarPage * extent);
    // Strip pixel (x, y) lies y pixels out from the side, away from its ends,
    // where a hand holding the pages open may lie.
    const cv::Size size(int(0.8f * length), farthest + 3 * r + 1);
    if (size.width < 8 || nearest > farthest)
        return 0;
    cv::Mat strip, sorted, profile;
    straightenBeyond(gray, a, b, inward, size, strip);
    cv::sort(strip, sorted, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
    cv::reduce(sorted.colRange(size.width * 6 / 10, size.width * 9 / 10), profile, 1,
               cv::REDUCE_AVG, CV_32F);
    const auto at = [&](int y) { return profile.at<float>(y); };
    const auto stepAt = [&](int y) { return at(y - r) - at(y + r); };
    int edge = nearest;
    for (int y = nearest; y <= farthest; ++y)
        if (stepAt(y) > stepAt(edge))
            edge = y;
    const float step = stepAt(edge);
    if (step < minFarStep || step > maxFarStep)
        return 0;
    for (int y = 2 * r; y <= edge - 2 * r; ++y)
        if (stepAt(y) >= step / 2)
            return 0;
    for (int y = edge + r; y <= edge + 3 * r; ++y)
        if (at(y) - at(edge + r) >= step / 2)
            return 0;
    int steady = 0;
    for (int x = 0; x < size.width; ++x)
        steady += strip.at<uchar>(edge - r, x) - strip.at<uchar>(edge + r, x) >= step / 2;
    return steady >= minFarSteady * size.width ? float(edge) : 0;
}

float PageDetector::spreadAlong(cv::Point2f a, cv::Point2f b, cv::Point2f inward, float out) const {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const cv::Size size(int(0.8f * length), int(out));
    const float pitch = judgedPitch();
    const int window = std::max(8, int(pitch));
    if (size.width < window || size.height < 1)
        return 0;
    cv::Mat strip, sorted;
    straightenBeyond(gray_, a, b, inward, size, strip);
    // Stretches a pitch long, each overlapping the next by half: a hand, a
    // pen, a shadow's edge or a line of print spoils only those it lies in.
    // A hand is as plain as a band, but no part of the document: stretches
    // with skin over most of their middle row are left out.
    const cv::Point2f along = (b - a) / length;
    const cv::Point2f middleRow = a + 0.1f * length * along - inward * float(size.height / 2);
    const cv::Rect picture(0, 0, gray_.cols, gray_.rows);
    const auto skinOver = [&](int x0) {
        if (!colour_)
            return false;
        int skin = 0;
        for (int x = x0; x < x0 + window; ++x) {
            const cv::Point2f p = middleRow + float(x) * along;
            const cv::Point q(cvRound(p.x), cvRound(p.y));
            skin += picture.contains(q) && skinColoured(colour_->at<cv::Vec3b>(q));
        }
        return 2 * skin > window;
    };
    std::vector<float> spreads(size_t(size.height));
    float least = 255;
    for (int x = 0; x + window <= size.width; x += window / 2) {
        if (skinOver(x))
            continue;
        cv::sort(strip.colRange(x, x + window), sorted, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
        for (int y = 0; y < size.height; ++y)
            spreads[size_t(y)] =
                float(sorted.at<uchar>(y, window * 3 / 4)) - sorted.at<uchar>(y, window / 4);
        std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
        least = std::min(least, spreads[spreads.size() / 2]);
    }
    return least;
}

PageQuad PageDetector::widened(const PageQuad& quad, const cv::Rect& area,
                               const cv::Rect& whole) const {
    // A closer look's surroundings may end short of a passport's far page:
    // that is looked for on the working copy, which shows the whole picture.
    const bool onWorkingCopy =
        area == whole && gray_.size() == sizeWithin(whole.size(), workingSide);
    const cv::Mat& wide = onWorkingCopy ? gray_ : workingGray_;
    const cv::Point2f perPixel(float(area.width) / gray_.cols * wide.cols / whole.width,
                               float(area.height) / gray_.rows * wide.rows / whole.height);
    const auto onWide = [&](cv::Point2f p) {
        return cv::Point2f(
            (area.x + (p.x + 0.5f) * area.width / gray_.cols) * wide.cols / whole.width - 0.5f,
            (area.y + (p.y + 0.5f) * area.height / gray_.rows) * wide.rows / whole.height - 0.5f);
    };
    PageLine sides[4];
    for (int i = 0; i < 4; ++i)
        sides[i] = lineThrough(quad[i], quad[(i + 1) % 4] - quad[i]);
    const cv::Point2f inner = centreOf(quad);
    const auto inwardOf = [&](const PageLine& line) {
        return (inner - line.origin).dot(line.normal) > 0 ? line.normal : -line.normal;
    };
    std::vector<uchar> rim;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const float length = std::max(1.0f, std::hypot(b.x - a.x, b.y - a.y));
        const cv::Point2f inward = inwardNormal(a, b, length, inner);
        for (float t = 0.1f * length; t <= 0.9f * length; t += 1) {
            const cv::Point q(cv::Point2f(a + (b - a) * (t / length) + inward * float(stepReach)));
            if (q.x >= 0 && q.y >= 0 && q.x < gray_.cols && q.y < gray_.rows)
                rim.push_back(gray_.at<uchar>(q));
        }
    }
    int covered = 0;
    if (!rim.empty()) {
        const auto paper = rim.begin() + std::ptrdiff_t(paperShare * double(rim.size() - 1));
        std::nth_element(rim.begin(), paper, rim.end());
        covered = *paper - minCoverDepth;
    }
    const float maxTurn = std::sin(float(maxWideningTurn * pi / 180));
    const float maxShadowSideTurn = std::sin(float(maxShadowTurn * pi / 180));
    const bool onCloth = judgedPitch() > 0;
    const bool small = polygonArea(quad) * area.area() <=
                       maxOneNeighbourShare * double(gray_.total()) * whole.area();
    const bool card =
        polygonArea(quad) * area.area() <= maxCardShare * double(gray_.total()) * whole.area();
    PageLine moved[4] = {sides[0], sides[1], sides[2], sides[3]};
    // Each side is moved on its own, so the four go side by side, each with
    // a flag of its own for whether it moved.
    bool sideMoved[4] = {};
    cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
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
            const bool fold = foldAlong(quad[i], quad[(i + 1) % 4], inward) >= minFold;
            const bool shadow =
                !onCloth && !grid_ && shadowEdge(quad[i], quad[(i + 1) % 4], inward);
            const float plainWidest = (onCloth && card ? maxClothWidening : maxWidening) * extent;
            const float widest = fold ? maxFoldWidening * extent : plainWidest;
            float farthest = 0;
            // One neighbouring side's own edge points going on from its old
            // corner out to a and b, on a line beyond the side.
            const auto neighbourEdges = [&](cv::Point2f a, cv::Point2f b) {
                return std::max(edgesAlong(before, quad[i], a, inwardOf(before), covered),
                                edgesAlong(after, quad[(i + 1) % 4], b, inwardOf(after), covered));
            };
            // `run`: a run of edge points beside the side rather than a line found.
            const auto consider = [&](const PageLine& line, bool run) {
                if (line.crowded || std::abs(cross(line.normal, side.normal)) >
                                        (shadow ? maxShadowSideTurn : maxTurn))
                    return;
                const auto a = meet(before, line), b = meet(after, line);
                const auto m = meet(through, line);
                if (!a || !b || !m)
                    return;
                const float out = (middle - *m).dot(inward);
                if (out < 2 || out > widest || out <= farthest)
                    return;
                const bool pastFold = out > plainWidest;
                if (pastFold && (line.border || out < minFoldWidening * extent))
                    return;
                const double paper = line.border ? 1 : paperInside(line, *a, *b, inward, covered);
                if (paper < (pastFold  ? minFoldSupport
                             : onCloth ? minClothWidenedSupport
                                       : minWidenedSupport))
                    return;
                // A line of the checks beside the side has paper inside as
                // often, but no neighbouring side's edge going on out to it.
                if (!pastFold && !run && paper < minWidenedSupport &&
                    neighbourEdges(*a, *b) < minNeighbourEdges)
                    return;
                // The neighbouring sides from their old corners out to the line.
                if (pastFold) {
                    if (neighbourEdges(*a, *b) < minNeighbourEdges)
                        return;
                } else if (run) {
                    const double beforeEdges =
                        edgesAlong(before, quad[i], *a, inwardOf(before), covered);
                    const double afterEdges =
                        edgesAlong(after, quad[(i + 1) % 4], *b, inwardOf(after), covered);
                    const bool paleCorner = onCloth && card && paper >= minWidenedSupport;
                    if (!shadow && (std::max(beforeEdges, afterEdges) < minNeighbourEdges ||
                                    std::min(beforeEdges, afterEdges) <
                                        (paleCorner ? minPaleCornerEdges : minNeighbourEdges)))
                        return;
                } else {
                    const double neighbourSupport =
                        line.border ? minNeighbourToEdge : minWidenedNeighbour;
                    const double beforePaper =
                        paperInside(before, quad[i], *a, inwardOf(before), covered);
                    const double afterPaper =
                        paperInside(after, quad[(i + 1) % 4], *b, inwardOf(after), covered);
                    const bool oneNeighbour = (shadow || (onCloth && small)) && !line.border &&
                                              paper >= minWidenedSupport;
                    if ((oneNeighbour ? std::max(beforePaper, afterPaper)
                                      : std::min(beforePaper, afterPaper)) < neighbourSupport)
                        return;
                }
                if (onCloth &&
                    spreadAlong(quad[i], quad[(i + 1) % 4], inward, out) >= maxCheckSpread)
                    return;
                // Beside a page lying in the light, the shadow's edge is the
                // line out there, running on past its ends as well.
                if (shadow && shadowEdge(*a, *b, inward))
                    return;
                farthest = out;
                moved[i] = line;
                sideMoved[i] = true;
            };
            for (const PageLine& line : lines_)
                consider(line, false);
            const float length =
                std::hypot(quad[(i + 1) % 4].x - quad[i].x, quad[(i + 1) % 4].y - quad[i].y);
            const int reach = int(widest);
            const std::vector<int> runs = edgeRuns(quad[i], quad[(i + 1) % 4], inward, reach);
            // A band's edge a degree off the side spreads its points over
            // the offsets beside its own, which count with it; not on a
            // checked cloth, whose rows of checks beside a side would gather
            // as many, nor past a fold, whose far page needs a run of its own,
            // nor beside a shadow's edge, whose run needs no neighbour's.
            const bool spread = !onCloth && !fold && !shadow;
            for (int o = 2; o <= reach; ++o)
                if ((spread ? runs[size_t(o - 1)] + runs[size_t(o)] + runs[size_t(o + 1)]
                            : runs[size_t(o)]) >= minEdgeRun * length &&
                    runs[size_t(o)] >= runs[size_t(o - 1)] && runs[size_t(o)] > runs[size_t(o + 1)])
                    consider(lineThrough(middle - float(o) * inward, side.along), true);
            if (fold && farthest < minFoldWidening * extent) {
                const cv::Point2f inwardOnWide(inward.x * perPixel.x, inward.y * perPixel.y);
                const float perPixelInward = std::hypot(inwardOnWide.x, inwardOnWide.y);
                const float far =
                    onCloth ? clothBeyond(wide, onWide(quad[i]), onWide(quad[(i + 1) % 4]),
                                          inwardOnWide / perPixelInward, extent * perPixelInward,
                                          judgedPitch() * perPixelInward)
                            : farPageEdge(wide, onWide(quad[i]), onWide(quad[(i + 1) % 4]),
                                          inwardOnWide / perPixelInward, extent * perPixelInward);
                if (far > 0) {
                    const PageLine edge =
                        lineThrough(middle - far / perPixelInward * inward, side.along);
                    // Past a card's band lies only the cloth: there, as past
                    // a fold, a neighbouring side's edge must go on out to it.
                    const auto a = meet(before, edge), b = meet(after, edge);
                    if (!onCloth || (a && b && neighbourEdges(*a, *b) >= minNeighbourEdges)) {
                        moved[i] = edge;
                        sideMoved[i] = true;
                    }
                }
            }
        }
    });
    return std::any_of(std::begin(sideMoved), std::end(sideMoved), [](bool m) { return m; })
               ? enclosed(moved).value_or(quad)
               : quad;
}

} // namespace pixolancer
