// The page among the quads the candidate sides enclose: best bordered, with
// paper along the inside of its outline.
#include "convex_part.h"
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace pixolancer {

namespace {

// Quads with the best borders that are judged on the paper inside them; on a
// patterned desk many strips of it border better than the page does, and
// long strips outscore a small document's outline by far.
constexpr size_t maxLeaders = 300;
// Share of the inside of a page's outline that is paper: most of it, whatever
// is printed near an edge or lies over it. A strip of a checked cloth or of a
// cutting mat changes from check to check along it and has half or less.
constexpr double minEvenness = 0.6;
// A hand or an arm laid on the desk is brighter than a dark one and as even
// as paper: a quad with skin along this share of its inside is one, where a
// hand over a page's side covers a part of its outline only.
constexpr double maxSkin = 0.45;
constexpr double maxSideSkin = 0.5;
// On a checked cloth, the evenness below which a side inside an outline
// counts against it, and how much an even side outside it does.
constexpr double minClothSideEvenness = 0.5;
constexpr double clothOutsideWeight = 0.6;
// A receipt's short side beside pale checks may bring no line, and a row of
// the cloth a little further out closes the quad with a strip of checks: a
// side with checks inside is moved in along its neighbours, by up to
// `maxMoveIn` of the quad's extent across it and `maxMovePitches` of the
// cloth's pitch, to where its inside is more even than its outside by
// `minMovedContrast`. Further in lie only the gaps between a receipt's
// columns of print, as even inside and as uneven outside.
constexpr float maxMoveIn = 0.7f;
constexpr float maxMovePitches = 2;
constexpr double minMovedContrast = 0.3;
// A hand over a side leaves it uneven too, as does the picture's edge a page
// is cut at.
constexpr double maxMovedSkin = 0.1;
// A side bordered along less than this share of it may be no page's but a
// line across the desk (closing a strip of it between dark objects), whose
// print or grain lends it what border it has: then the desk just outside is
// as bright as the paper just inside at this share of the places, where a
// page's desk is darker all along. Judged on places `minAcrossPlaces` or
// more, with paper as bright as `paperQuantile` of the inside less a step.
constexpr double maxWeakSideSupport = 0.75;
constexpr double maxDeskAcross = 0.15;
constexpr size_t minAcrossPlaces = 8;
constexpr double paperQuantile = 0.75;
// A pen across a page borders a part of it as well as the page's own edge
// does, but the paper goes on just past it: a side with paper as bright as
// inside within `maxPenWidth` of the quad's extent, beyond a band darker by
// `minPenDepth` and about as dark all along, over `maxPaperBeyond` of it, is
// a pen's.
constexpr float maxPenWidth = 0.25f;
constexpr int minPenDepth = 4 * stepLevel;
constexpr double maxPaperBeyond = 0.7;
// An unsupported stretch of outline costs more than a supported one earns,
// so quads do not stretch out over the desk.
constexpr double unsupportedCost = 1.5;
// Acceptance: share of the outline that must be border (each side's is in
// page_detector_levels.h).
constexpr double minSupport = 0.65;
// Off a checked cloth, a line across the ends of two facing borders must be
// border along most of its way too, or two lines of a wood's grain close a
// quad of bare desk.
constexpr double minEndSupport = 0.85;
// A page cut at the picture's edge has paper from there on: a line across
// it from one neighbouring side to the other, stepping up away from the cut
// along nearly all of it, is the page's own edge, and what lies between it
// and the cut (a hand, a lit stretch of desk beside a shadow) is not paper.
// A table's or a print block's edge inside a page stops short of its sides,
// or, where the page runs off the picture, its sides border on past it to the
// cut along `minSidesOnToCut` of the way; a shadow's edge may cross the page
// at any slant, where the page's own edge runs within `maxSplitSlant` (a sine)
// of its far side.
constexpr double minSplitSupport = 0.9;
constexpr double minSidesOnToCut = 0.7;
const float maxSplitSlant = std::sin(float(15 * pi / 180));
// A hand reaching over the page's own edge from beyond the cut hides up to
// half of it: that edge is judged on the rest.
constexpr double minUncoveredSplit = 0.5;
// Along the cut, a page's print is no sign of the desk: the inside of the cut
// counts towards a quad's evenness only where its paper lies darker by this
// much than along the other sides (a hand, a strip of desk, a shadow).
constexpr double maxCutDarkening = 4 * stepLevel;
// A side's line, this far past its corner and on for this share of the side
// (a few pixels at least), borders along `minRunOn` of that stretch when it
// is the edge of something larger than the quad; past a page's corner lies
// desk on either side.
constexpr float runOnGap = 2 * stepReach;
constexpr float runOnShare = 0.2f;
constexpr float minRunOnLength = 8;
constexpr double minRunOn = 0.8;
// Off the looks that take shorter runs of border, a quad cut at the picture's
// edge is looked at so only below this share of the picture searched: a
// larger page running off it has sides that a desk's line may line up with.
constexpr double maxRunOnAreaShare = 0.12;
// Shorter of two opposite sides against the longer: a clear keystone makes
// about 0.9.
constexpr double minOppositeShare = 0.8;
// Share of the sides beside a picture edge, next to it, that must be border
// for a page to be taken as running off the picture there.
constexpr float cutReach = 0.2f;
// A page running off the picture over a corner of it may have that corner
// this far beyond the picture (a share of its width or height).
constexpr float cornerReach = 0.3f;
// Share of each of the two sides running to that corner, next to the
// picture's edge, that must be border: a page's own side keeps its border
// right up to the edge, where a desk line that outlines the page and a
// wedge of the desk together wanders off it.
constexpr double minCornerSupport = 0.9;
// A short stretch holds few sampled positions, and the one or two where the
// side meets the picture's edge (unsampled, or looking past the edge) may
// miss the step: there two may be missing, but no more than this share.
constexpr double minShortCornerSupport = 0.75;

// Whether `supported` of the `length` of a side next to the picture's edge
// keeps the side's border up to that edge, for a page running off over a
// corner of the picture.
bool keepsBorderToEdge(double supported, double length) {
    return supported >= std::max(minShortCornerSupport * length,
                                 std::min(minCornerSupport * length, length - 2));
}

// Convex, with corners neither too sharp nor too blunt for a sheet of paper
// seen from above.
bool plausibleShape(const PageQuad& q, float minSide) {
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f in = q[i] - q[(i + 3) % 4];
        const cv::Point2f out = q[(i + 1) % 4] - q[i];
        const float lin = std::hypot(in.x, in.y), lout = std::hypot(out.x, out.y);
        if (lout < minSide)
            return false;
        const float turn = cross(in, out) / (lin * lout); // sin of the turning angle
        if (turn < 0.77f)                                 // corners between 50 and 130 degrees
            return false;
    }
    return true;
}

// Whether side a-b and its opposite side c-d are about as wide, as a sheet's
// are seen from above: a quad whose opposite sides differ by far more than a
// keystone makes joins the edges of different things. Widths are taken across
// the sides `e` and `f` joining them, so that a side cut at the picture's edge
// slantwise across a turned page counts as wide as the page is there.
bool alike(cv::Point2f a, cv::Point2f b, cv::Point2f c, cv::Point2f d, const PageLine& e,
           const PageLine& f) {
    const cv::Point2f across =
        e.normal.dot(f.normal) >= 0 ? e.normal + f.normal : e.normal - f.normal;
    const float one = std::abs((b - a).dot(across)), other = std::abs((d - c).dot(across));
    return std::min(one, other) >= minOppositeShare * std::max(one, other);
}

// Where the sides from `before` to `corner` and from `corner` to `after`
// leave `picture` on their way to a corner beyond it, and the length of the
// picture's edge between those two points: on one edge, or on two meeting
// at a corner of the picture. Only the picture's edges flagged in
// `pictureEdges` (top, bottom, left, right) may be crossed.
struct Crossing {
    cv::Point2f from, to;
    double edgeLength;
};
std::optional<Crossing> pictureCrossing(const cv::Rect2f& picture,
                                        const std::array<bool, 4>& pictureEdges, cv::Point2f before,
                                        cv::Point2f corner, cv::Point2f after) {
    // Edges: top, bottom, left, right.
    const auto leave = [&](cv::Point2f a, int& edge) {
        const cv::Point2f d = corner - a;
        float t = 1;
        edge = -1;
        const auto at = [&](float start, float step, float limit, int e) {
            const float u = step != 0 ? (limit - start) / step : 2;
            if (u >= 0 && u < t && (start - limit) * (start + step - limit) <= 0) {
                t = u;
                edge = e;
            }
        };
        at(a.y, d.y, picture.y, 0);
        at(a.y, d.y, picture.br().y, 1);
        at(a.x, d.x, picture.x, 2);
        at(a.x, d.x, picture.br().x, 3);
        return a + d * t;
    };
    int e1 = -1, e2 = -1;
    const cv::Point2f from = leave(before, e1), to = leave(after, e2);
    if (e1 < 0 || e2 < 0 || !pictureEdges[size_t(e1)] || !pictureEdges[size_t(e2)])
        return std::nullopt;
    if (e1 == e2)
        return Crossing{from, to, cv::norm(to - from)};
    if (e1 / 2 == e2 / 2) // opposite edges
        return std::nullopt;
    const int vertical = e1 >= 2 ? e1 : e2, horizontal = e1 >= 2 ? e2 : e1;
    const cv::Point2f pictureCorner(vertical == 2 ? picture.x : picture.br().x,
                                    horizontal == 0 ? picture.y : picture.br().y);
    return Crossing{from, to, cv::norm(pictureCorner - from) + cv::norm(to - pictureCorner)};
}

} // namespace

bool PageDetector::skinColoured(const cv::Vec3b& bgr) {
    // Skin is reddish, with red well above blue at any brightness; paper,
    // even a cream or a pink one, is nearly grey.
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    return r >= g && g >= b && 4 * (r - b) >= r;
}

std::pair<double, double> PageDetector::sideSupport(const PageLine& line, cv::Point2f a,
                                                    cv::Point2f b, cv::Point2f inner) const {
    float ta = (a - line.origin).dot(line.along), tb = (b - line.origin).dot(line.along);
    if (ta > tb)
        std::swap(ta, tb);
    const int from = std::clamp(int(std::ceil(ta)) - line.first, 0, line.count);
    const int to = std::clamp(int(std::floor(tb)) - line.first + 1, 0, line.count);
    const std::vector<int>& sums = (inner - a).dot(line.normal) > 0 ? plusSums_ : minusSums_;
    const int supported = to > from ? sums[line.offset + to] - sums[line.offset + from] : 0;
    return {supported, tb - ta};
}

bool PageDetector::runsOnPast(const PageLine& line, cv::Point2f from, cv::Point2f corner,
                              cv::Point2f inner) const {
    const cv::Point2f side = corner - from;
    const float length = std::hypot(side.x, side.y);
    const float wanted = std::max(minRunOnLength, runOnShare * length);
    // The stretch in positions along the line, within those sampled.
    const float at = (corner - line.origin).dot(line.along);
    const float sense = side.dot(line.along) > 0 ? 1.0f : -1.0f;
    const float near = at + sense * runOnGap, far = at + sense * (runOnGap + wanted);
    const float lo = std::max(std::min(near, far), float(line.first));
    const float hi = std::min(std::max(near, far), float(line.first + line.count - 1));
    if (hi - lo < 0.5f * wanted)
        return false; // mostly beyond the picture
    const auto [supported, looked] =
        sideSupport(line, line.origin + lo * line.along, line.origin + hi * line.along, inner);
    return supported >= minRunOn * looked;
}

double PageDetector::skinAcross(const PageLine& line, cv::Point2f a, cv::Point2f b,
                                cv::Point2f away) const {
    if (!colour_)
        return 0;
    const cv::Point2f outward = (away - a).dot(line.normal) > 0 ? -line.normal : line.normal;
    const cv::Rect picture(0, 0, colour_->cols, colour_->rows);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    int covered = 0;
    for (float t = 0; t <= length; t += 1) {
        const cv::Point2f p = a + (b - a) * (length > 0 ? t / length : 0.0f);
        const cv::Point on(cvRound(p.x), cvRound(p.y));
        const cv::Point out(cvRound(p.x + stepReach * outward.x),
                            cvRound(p.y + stepReach * outward.y));
        covered += picture.contains(on) && picture.contains(out) &&
                   skinColoured(colour_->at<cv::Vec3b>(on)) &&
                   skinColoured(colour_->at<cv::Vec3b>(out));
    }
    return covered;
}

bool PageDetector::splitAcross(const std::array<const PageLine*, 4>& sides, const PageQuad& quad,
                               int cut) const {
    const PageLine& after = *sides[size_t(cut + 1) % 4];
    const PageLine& before = *sides[size_t(cut + 3) % 4];
    const PageLine& opposite = *sides[size_t(cut + 2) % 4];
    // Each neighbour from its corner on the cut to its far corner.
    const cv::Point2f afterCut = quad[size_t(cut + 1) % 4], afterFar = quad[size_t(cut + 2) % 4];
    const cv::Point2f beforeCut = quad[size_t(cut)], beforeFar = quad[size_t(cut + 3) % 4];
    // The page beyond such a line lies towards the side opposite the cut.
    const cv::Point2f away = (afterFar + beforeFar) * 0.5f;
    const cv::Point2f inner = centreOf(quad);
    // Short of the far corners, where the opposite side and lines near it meet
    // the neighbours.
    const auto within = [](cv::Point2f p, cv::Point2f from, cv::Point2f to) {
        const float t = (p - from).dot(to - from) / (to - from).dot(to - from);
        return t > 0 && t < 0.95f;
    };
    for (const PageLine& line : lines_) {
        if (line.border || &line == &after || &line == &before ||
            std::abs(cross(line.along, opposite.along)) > maxSplitSlant)
            continue;
        const auto p = meet(line, after), q = meet(line, before);
        if (!p || !q || !within(*p, afterCut, afterFar) || !within(*q, beforeCut, beforeFar))
            continue;
        const auto [s, len] = sideSupport(line, *p, *q, away);
        if (s < minSplitSupport * len &&
            (s < minUncoveredSplit * len ||
             s < minSplitSupport * (len - skinAcross(line, *p, *q, away))))
            continue;
        // Both neighbours bordering on from the line to the cut are the
        // page's own sides running on to the picture's edge: the line is the
        // edge of a table or of a shadow on the page. Where they run on for
        // longer than beyond it, they are rather the edges of an arm or of a
        // lit stretch of desk reaching a small document.
        const auto [sa, la] = sideSupport(after, *p, afterCut, inner);
        const auto [sb, lb] = sideSupport(before, *q, beforeCut, inner);
        if (sa < minSidesOnToCut * la || sb < minSidesOnToCut * lb ||
            la + lb > cv::norm(afterFar - afterCut) + cv::norm(beforeFar - beforeCut) - la - lb)
            return true;
    }
    return false;
}

std::optional<PageDetector::Bordered>
PageDetector::bordered(const std::array<const PageLine*, 4>& sides, const PageQuad& quad, int far,
                       bool withinAllowed) const {
    const bool cut[] = {sides[0]->border, sides[1]->border, sides[2]->border, sides[3]->border};
    const cv::Point2f inner = centreOf(quad);
    std::pair<double, double> support[4];
    for (size_t i = 0; i < 4; ++i)
        support[i] = sideSupport(*sides[i], quad[i], quad[(i + 1) % 4], inner);
    double supported = 0, length = 0;
    bool overCorner = false;
    int openCut = -1;
    // The corner beyond the picture is the page's when both sides meeting
    // there keep their borders up to the picture's edge: then they are
    // judged on what the picture shows of them, and the picture's edge
    // between them counts as border, as a cut side's does.
    if (far >= 0) {
        const cv::Point2f before = quad[size_t(far + 3) % 4], after = quad[size_t(far + 1) % 4];
        const cv::Rect2f picture(-0.5f, -0.5f, float(gray_.cols), float(gray_.rows));
        if (const auto crossing =
                pictureCrossing(picture, pictureEdges_, before, quad[size_t(far)], after)) {
            const auto& [from, to, edgeLength] = *crossing;
            const PageLine& in = *sides[size_t(far + 3) % 4];
            const PageLine& out = *sides[size_t(far)];
            const auto [s1, len1] = sideSupport(in, from + (before - from) * cutReach, from, inner);
            const auto [s2, len2] = sideSupport(out, to, to + (after - to) * cutReach, inner);
            if (keepsBorderToEdge(s1, len1) && keepsBorderToEdge(s2, len2)) {
                support[(far + 3) % 4] = sideSupport(in, before, from, inner);
                support[far] = sideSupport(out, to, after, inner);
                supported = length = edgeLength;
                overCorner = true;
            }
        }
        // Otherwise judged whole, as any quad reaching a little beyond the
        // picture is; no further.
        if (!overCorner && !withinAllowed)
            return std::nullopt;
    }
    for (size_t i = 0; i < 4; ++i) {
        const auto& [s, len] = support[i];
        if (!cut[i]) {
            if (s < minSideSupport * len)
                return std::nullopt;
            supported += s;
            length += len;
            continue;
        }
        // The page runs off here if both neighbouring sides keep their
        // borders up to the picture's edge; then the cut counts as border.
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const cv::Point2f beforeA = quad[(i + 3) % 4], afterB = quad[(i + 2) % 4];
        const auto [s1, len1] =
            sideSupport(*sides[(i + 3) % 4], a + (beforeA - a) * cutReach, a, inner);
        const auto [s2, len2] =
            sideSupport(*sides[(i + 1) % 4], b, b + (afterB - b) * cutReach, inner);
        if (s1 < 0.5 * len1 || s2 < 0.5 * len2)
            return std::nullopt;
        if (keepsBorderToEdge(s1, len1) && keepsBorderToEdge(s2, len2))
            openCut = int(i);
        supported += len;
        length += len;
    }
    if (supported < minSupport * length)
        return std::nullopt;
    const double score = supported - unsupportedCost * (length - supported);
    if (score <= 0)
        return std::nullopt;
    // On a mat, the grid's lines cross any strip of it; the evenness inside
    // judges those. A strip of a checked cloth cut at the picture's edge has
    // a row of its checks across it, and is no page either.
    if (!grid_)
        for (size_t i = 0; i < 4; ++i)
            if (cut[i] && splitAcross(sides, quad, int(i)))
                return std::nullopt;
    return Bordered{score, overCorner, openCut};
}

std::optional<PageQuad> PageDetector::bestQuad(double minArea, double maxCrowdedArea) const {
    std::vector<int> horizontal, vertical;
    for (int i = 0; i < int(lines_.size()); ++i)
        if (!lines_[i].crowded || maxCrowdedArea > 0)
            (roughlyHorizontal(lines_[i]) ? horizontal : vertical).push_back(i);

    const cv::Point2f centre(gray_.cols / 2.0f, gray_.rows / 2.0f);
    // Lines of a family in the order they cross the picture: top to bottom,
    // left to right.
    const PageLine upright = lineThrough(centre, {0, 1}), level = lineThrough(centre, {1, 0});
    const auto position = [&](int i) {
        return roughlyHorizontal(lines_[i]) ? meet(upright, lines_[i])->y
                                            : meet(level, lines_[i])->x;
    };
    const auto byPosition = [&](int a, int b) { return position(a) < position(b); };
    std::sort(horizontal.begin(), horizontal.end(), byPosition);
    std::sort(vertical.begin(), vertical.end(), byPosition);

    const float shortSide = float(std::min(gray_.cols, gray_.rows));
    const cv::Rect2f allowed(-0.1f * gray_.cols, -0.1f * gray_.rows, 1.2f * gray_.cols,
                             1.2f * gray_.rows);
    // The picture in continuous coordinates, a pixel's slack around it, and
    // how far beyond its edges a page running off over a corner may have
    // that corner.
    const cv::Rect2f picture(-0.5f, -0.5f, float(gray_.cols), float(gray_.rows));
    const cv::Rect2f inPicture(picture.x - 1, picture.y - 1, picture.width + 2, picture.height + 2);
    const float reachX = cornerReach * picture.width, reachY = cornerReach * picture.height;
    const cv::Rect2f reachable(
        cv::Point2f(pictureEdges_[2] ? picture.x - reachX : inPicture.x,
                    pictureEdges_[0] ? picture.y - reachY : inPicture.y),
        cv::Point2f(pictureEdges_[3] ? picture.br().x + reachX : inPicture.br().x,
                    pictureEdges_[1] ? picture.br().y + reachY : inPicture.br().y));

    // The best few by their borders; among them, paper shows along the
    // inside of every side, where a desk pattern changes from check to check.
    struct Leader {
        double score;
        PageQuad quad;
        bool overCorner; // a corner beyond the picture, judged on what is seen
        int openCut;     // as Bordered has it
        std::array<const PageLine*, 4> sides;
    };
    std::vector<Leader> leaders;
    // Each quad's corners are where its horizontal sides cross its vertical
    // ones: worked out once for every such pair.
    struct Corner {
        std::optional<cv::Point2f> at;
        bool inPicture = false;
        bool allowed = false;
    };
    const auto cornerOf = [&](const PageLine& a, const PageLine& b) {
        Corner c;
        c.at = meet(a, b);
        c.inPicture = c.at && inPicture.contains(*c.at);
        c.allowed = c.at && allowed.contains(*c.at);
        return c;
    };
    std::vector<Corner> corners(horizontal.size() * vertical.size());
    for (size_t h = 0; h < horizontal.size(); ++h)
        for (size_t v = 0; v < vertical.size(); ++v)
            corners[h * vertical.size() + v] =
                cornerOf(lines_[size_t(horizontal[h])], lines_[size_t(vertical[v])]);
    // Top, right, bottom, left: each from the corner of the same number to
    // the next. A quad bordered well enough joins `judged`.
    const auto consider = [&](const std::array<const PageLine*, 4>& sides,
                              const std::array<const Corner*, 4>& quadCorners,
                              std::vector<Leader>& judged) {
        if (!quadCorners[0]->at || !quadCorners[1]->at || !quadCorners[2]->at ||
            !quadCorners[3]->at)
            return;
        const PageQuad quad{*quadCorners[0]->at, *quadCorners[1]->at, *quadCorners[2]->at,
                            *quadCorners[3]->at};
        // A page running off the picture has one side on its edge; that side
        // can show no border, and is judged by the others.
        const int cuts =
            std::count_if(sides.begin(), sides.end(), [](const PageLine* s) { return s->border; });
        if (cuts > 1)
            return;
        // Or, running off over a corner of the picture, one corner beyond it.
        int beyondCount = 0, far = -1;
        for (int i = 0; i < 4; ++i)
            if (!quadCorners[size_t(i)]->inPicture) {
                ++beyondCount;
                far = i;
            }
        const bool farCorner =
            beyondCount == 1 && cuts == 0 && reachable.contains(quad[size_t(far)]);
        const bool withinAllowed = std::all_of(quadCorners.begin(), quadCorners.end(),
                                               [](const Corner* c) { return c->allowed; });
        if (!farCorner && !withinAllowed)
            return;
        const double area = polygonArea(quad);
        if (area < minArea ||
            (area > maxCrowdedArea &&
             std::any_of(sides.begin(), sides.end(), [](const PageLine* s) { return s->crowded; })))
            return;
        if (!plausibleShape(quad, minSideShare * shortSide))
            return;
        // Sides between a side on the picture's edge and its opposite one end
        // where the picture does, not where the page does.
        if ((!sides[1]->border && !sides[3]->border &&
             !alike(quad[0], quad[1], quad[3], quad[2], *sides[3], *sides[1])) ||
            (!sides[0]->border && !sides[2]->border &&
             !alike(quad[1], quad[2], quad[0], quad[3], *sides[0], *sides[2])))
            return;
        const auto found = bordered(sides, quad, farCorner ? far : -1, withinAllowed);
        if (found)
            judged.push_back({found->score, quad, found->overCorner, found->openCut, sides});
    };
    // Quads are judged side by side, a pair of horizontal sides at a time;
    // those bordered well enough are then taken in the order of one pass,
    // so that the leaders are the same whatever the threads.
    std::vector<std::pair<size_t, size_t>> topsAndBottoms;
    for (size_t t = 0; t < horizontal.size(); ++t)
        for (size_t b = t + 1; b < horizontal.size(); ++b)
            topsAndBottoms.emplace_back(t, b);
    std::vector<std::vector<Leader>> inOrder(topsAndBottoms.size() + 1);
    cv::parallel_for_(cv::Range(0, int(topsAndBottoms.size())), [&](const cv::Range& pairs) {
        std::vector<Leader>& judged = inOrder[size_t(pairs.start)];
        for (int p = pairs.start; p < pairs.end; ++p) {
            const auto [t, b] = topsAndBottoms[size_t(p)];
            for (size_t l = 0; l < vertical.size(); ++l)
                for (size_t r = l + 1; r < vertical.size(); ++r)
                    consider({&lines_[size_t(horizontal[t])], &lines_[size_t(vertical[r])],
                              &lines_[size_t(horizontal[b])], &lines_[size_t(vertical[l])]},
                             {&corners[t * vertical.size() + l], &corners[t * vertical.size() + r],
                              &corners[b * vertical.size() + r], &corners[b * vertical.size() + l]},
                             judged);
        }
    });
    // Two facing borders closed by the lines across their ends, after all
    // the others.
    for (size_t k = 0; k < endPairs_.size(); ++k) {
        const PageLine* a = &lines_[endPairs_[k].first];
        const PageLine* b = &lines_[endPairs_[k].second];
        const PageLine* c = &ends_[2 * k];
        const PageLine* d = &ends_[2 * k + 1];
        if (!roughlyHorizontal(*a))
            std::swap(a, c), std::swap(b, d);
        // a, b horizontal, c, d vertical: top above bottom, left of right.
        if (!meet(*a, *c) || !meet(*b, *c) || !meet(*a, *d))
            continue;
        if (meet(*a, *c)->y > meet(*b, *c)->y)
            std::swap(a, b);
        if (meet(*a, *c)->x > meet(*a, *d)->x)
            std::swap(c, d);
        const std::array<Corner, 4> at = {cornerOf(*a, *c), cornerOf(*a, *d), cornerOf(*b, *d),
                                          cornerOf(*b, *c)};
        if (!at[0].at || !at[1].at || !at[2].at || !at[3].at)
            continue;
        const cv::Point2f inner = (*at[0].at + *at[1].at + *at[2].at + *at[3].at) * 0.25f;
        const auto [left, leftLength] = sideSupport(*c, *at[3].at, *at[0].at, inner);
        const auto [right, rightLength] = sideSupport(*d, *at[1].at, *at[2].at, inner);
        if (checkPitch_ == 0 &&
            (left < minEndSupport * leftLength || right < minEndSupport * rightLength))
            continue;
        consider({a, d, b, c}, {&at[0], &at[1], &at[2], &at[3]}, inOrder.back());
    }
    for (const std::vector<Leader>& judged : inOrder)
        for (const Leader& leader : judged) {
            if (leaders.size() < maxLeaders) {
                leaders.push_back(leader);
            } else {
                auto weakest = std::min_element(
                    leaders.begin(), leaders.end(),
                    [](const auto& a, const auto& b) { return a.score < b.score; });
                if (leader.score > weakest->score)
                    *weakest = leader;
            }
        }
    // The judgement is at most 1: once a leader's score is below the best
    // judged one, none after it can win.
    std::sort(leaders.begin(), leaders.end(),
              [](const auto& a, const auto& b) { return a.score > b.score; });
    double bestScore = 0;
    std::optional<PageQuad> best;
    // On a pale desk a white sheet's edge may be no brighter than the desk
    // along a stretch; on a darker one the desk going on across a side shows
    // that it is no page's.
    const bool paleDesk = !leaders.empty() && cv::mean(gray_)[0] >= minPaleLevel;
    const float pitch = judgedPitch();
    for (const auto& [score, quad, overCorner, openCut, sides] : leaders) {
        if (score <= bestScore)
            break;
        // Shorter runs of border let in pieces of longer edges: a strip of
        // desk between dark objects, cut at the picture's edge, has a side
        // along one of them that runs on as border past its corner. So has a
        // small one at any run length: a wood's streak beside a shadow's
        // edge, both running on into the shade.
        if ((shortRuns_ || polygonArea(quad) < maxRunOnAreaShare * double(gray_.total())) &&
            std::any_of(sides.begin(), sides.end(), [](const PageLine* s) { return s->border; })) {
            const cv::Point2f inner = centreOf(quad);
            bool runsOn = false;
            for (size_t i = 0; i < 4 && !runsOn; ++i) {
                const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
                runsOn = !sides[i]->border &&
                         (runsOnPast(*sides[i], a, b, inner) || runsOnPast(*sides[i], b, a, inner));
            }
            if (runsOn)
                continue;
        }
        const Evenness inside = evenness(quad, overCorner, 1, openCut);
        if (inside.all < minEvenness || inside.skin >= maxSkin)
            continue;
        // On a checked cloth or a mat the evenness has judged the strips; a
        // grid seen only at twice the detail is a printed desk's.
        const bool plainDesk = pitch == 0 && !grid_;
        if (pitch == 0 && (!grid_ || gridUnseen_) && !paleDesk &&
            deskAcross(sides, quad) >= maxDeskAcross)
            continue;
        // A strip of a checked cloth or a mat shows the desk's rows along
        // its cut too.
        double judged = plainDesk ? inside.judged : inside.all;
        // A part of the page cut off by a pen is none (looked at only where
        // it would lead); on a checked cloth the pale checks past a dark row
        // beside a page are as bright as paper.
        if (pitch == 0 && score * judged > bestScore && paperBeyond(sides, quad) >= maxPaperBeyond)
            continue;
        // On a checked cloth every side of the page has paper all along its
        // inside and checks along its outside; a strip of the cloth joined
        // to the page's sides has checks inside one side, an outline within
        // the page (a band of print, a table) paper outside it.
        if (pitch > 0) {
            // A document on the cloth spans more than a pale check and the
            // mid one beside it across: an outline as narrow is a strip of
            // checks between the cloth's own rows.
            const auto across = [&](size_t i) {
                return cv::norm(quad[i] + quad[(i + 1) % 4] - quad[(i + 2) % 4] -
                                quad[(i + 3) % 4]) /
                       2;
            };
            if (std::min(across(0), across(1)) < pitch)
                continue;
            judged *= std::min(1.0, inside.leastSide / minClothSideEvenness);
            if (score * judged <= bestScore)
                continue;
            judged *= 1 - clothOutsideWeight * evenness(quad, overCorner, -1).mostSide;
        }
        if (score * judged > bestScore) {
            bestScore = score * judged;
            best = quad;
        }
    }
    return best;
}

PageQuad PageDetector::movedToPaper(const PageQuad& quad) const {
    const float right = gray_.cols - 0.5f, bottom = gray_.rows - 0.5f;
    const auto onPictureEdge = [&](cv::Point2f a, cv::Point2f b) {
        const auto near = [](float u, float v) { return std::abs(u - v) <= 1; };
        return (near(a.x, -0.5f) && near(b.x, -0.5f)) || (near(a.y, -0.5f) && near(b.y, -0.5f)) ||
               (near(a.x, right) && near(b.x, right)) || (near(a.y, bottom) && near(b.y, bottom));
    };
    PageLine sides[4];
    for (size_t i = 0; i < 4; ++i)
        sides[i] = lineThrough(quad[i], quad[(i + 1) % 4] - quad[i]);
    PageLine moved[4] = {sides[0], sides[1], sides[2], sides[3]};
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < 1)
            continue;
        const cv::Point2f inward = inwardNormal(a, b, length, centreOf(quad));
        const PageLine &before = sides[(i + 3) % 4], &after = sides[(i + 1) % 4];
        const auto opposite = meet(lineThrough((a + b) * 0.5f, inward), sides[(i + 2) % 4]);
        if (!opposite)
            continue;
        // A side on the cloth has checks inside it; moved in across them, it
        // meets the paper's edge where paper starts along its inside, with
        // checks along its outside, within half a pitch of there.
        const Evenness side = sideEvenness(a, b, inward, 1);
        if (side.all >= minClothSideEvenness || side.skin >= maxMovedSkin || onPictureEdge(a, b))
            continue;
        const float extent = float(cv::norm(*opposite - (a + b) * 0.5f));
        const float pitch = judgedPitch();
        double best = minMovedContrast;
        float reached = 0;
        const float reach = std::min(maxMoveIn * extent, maxMovePitches * pitch);
        for (float d = 1; d <= reach && (reached == 0 || d <= reached + pitch / 2); d += 1) {
            const PageLine line = lineThrough(a + inward * d, b - a);
            const auto p = meet(line, before), q = meet(line, after);
            if (!p || !q)
                break;
            const double in = sideEvenness(*p, *q, inward, 1).all;
            if (reached == 0 && in < minEvenness)
                continue;
            if (reached == 0)
                reached = d;
            const double c = in - sideEvenness(*p, *q, inward, -1).all;
            if (c > best) {
                best = c;
                moved[i] = line;
            }
        }
    }
    return enclosed(moved).value_or(quad);
}

double PageDetector::deskAcross(const std::array<const PageLine*, 4>& sides,
                                const PageQuad& quad) const {
    const cv::Point2f inner = centreOf(quad);
    const cv::Rect picture(0, 0, gray_.cols, gray_.rows);
    double most = 0;
    std::vector<uchar> in, out, sorted;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (sides[i]->border || length < 1)
            continue;
        const auto [supported, looked] = sideSupport(*sides[i], a, b, inner);
        if (supported >= maxWeakSideSupport * looked)
            continue;
        const cv::Point2f inward = inwardNormal(a, b, length, inner);
        // Beyond the blur of the side's own step, on either side.
        const cv::Point2f reach = inward * float(2 * stepReach);
        in.clear();
        out.clear();
        for (float t = 0.1f * length; t <= 0.9f * length; t += 1) {
            const cv::Point2f p = a + (b - a) * (t / length);
            const cv::Point pin(cvRound(p.x + reach.x), cvRound(p.y + reach.y));
            const cv::Point pout(cvRound(p.x - reach.x), cvRound(p.y - reach.y));
            if (picture.contains(pin) && picture.contains(pout)) {
                in.push_back(gray_.at<uchar>(pin));
                out.push_back(gray_.at<uchar>(pout));
            }
        }
        if (in.size() < minAcrossPlaces)
            continue;
        // Paper, not print: about as bright as most of the inside.
        sorted = in;
        const auto typical = sorted.begin() + long(paperQuantile * double(sorted.size() - 1));
        std::nth_element(sorted.begin(), typical, sorted.end());
        const int paper = int(*typical) - stepLevel;
        int onPaper = 0, level = 0;
        for (size_t k = 0; k < in.size(); ++k)
            if (in[k] >= paper) {
                ++onPaper;
                level += out[k] >= in[k];
            }
        most = std::max(most, double(level) / onPaper);
    }
    return most;
}

double PageDetector::paperBeyond(const std::array<const PageLine*, 4>& sides,
                                 const PageQuad& quad) const {
    const cv::Point2f inner = centreOf(quad);
    const cv::Rect picture(0, 0, gray_.cols, gray_.rows);
    double most = 0;
    std::vector<uchar> darkest; // of the band, where paper goes on past it
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (sides[i]->border || length < 1)
            continue;
        const cv::Point2f inward = inwardNormal(a, b, length, inner);
        const PageLine through = lineThrough((a + b) * 0.5f, inward);
        const auto across = meet(through, *sides[(i + 2) % 4]);
        if (!across)
            continue;
        const float extent = float(cv::norm(*across - (a + b) * 0.5f));
        const int reach = std::max(3 * stepReach, int(maxPenWidth * extent));
        int places = 0;
        darkest.clear();
        // Every other place: the pen, if any, lies all along the side.
        for (float t = 0.1f * length; t <= 0.9f * length; t += 2) {
            const cv::Point2f p = a + (b - a) * (t / length);
            const cv::Point pin(cvRound(p.x + 2 * stepReach * inward.x),
                                cvRound(p.y + 2 * stepReach * inward.y));
            if (!picture.contains(pin))
                continue;
            const int in = gray_.at<uchar>(pin);
            int band = 255;
            bool pen = false, seen = false;
            for (int d = 1; d <= reach && !pen; ++d) {
                const cv::Point q(cvRound(p.x - float(d) * inward.x),
                                  cvRound(p.y - float(d) * inward.y));
                if (!picture.contains(q))
                    break;
                seen = true;
                const int v = gray_.at<uchar>(q);
                band = std::min(band, v);
                pen = d > stepReach && v >= in - stepLevel && in - band >= minPenDepth;
            }
            places += seen;
            if (pen)
                darkest.push_back(uchar(band));
        }
        if (places < int(minAcrossPlaces) || darkest.empty())
            continue;
        // A pen is alike all along; the dark row of a checked cloth beside a
        // page's side is darker where its checks cross.
        const auto middle = darkest.begin() + long(darkest.size() / 2);
        std::nth_element(darkest.begin(), middle, darkest.end());
        const int typical = *middle;
        const auto alike = std::count_if(darkest.begin(), darkest.end(), [&](uchar v) {
            return std::abs(int(v) - typical) < stepLevel;
        });
        most = std::max(most, double(alike) / places);
    }
    return most;
}

int PageDetector::evenPlaces(std::vector<uchar>& band, cv::Mat& brightest) const {
    // Brightness along the side against the side's own typical one; a
    // shadow or the lamp's fall-off changes it slowly, a check at once.
    // Closer to a coarse cloth than its rows can be told, a few checks along
    // a side are as long as that window: it spans a pitch, from a mid check
    // to a pale one.
    const int window = std::max({3, int(band.size()) / 8, int(clothPitch_ / 2)});
    const cv::Mat row(1, int(band.size()), CV_8U, band.data());
    cv::dilate(row, brightest, cv::Mat::ones(1, 2 * window + 1, CV_8U), {-1, -1}, 1,
               cv::BORDER_CONSTANT, cv::Scalar::all(0));
    int even = 0;
    for (size_t k = 0; k < band.size(); ++k)
        even += brightest.at<uchar>(int(k)) - band[k] < stepLevel;
    return even;
}

PageDetector::Evenness PageDetector::sideEvenness(cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                                                  float towards) const {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    std::vector<uchar> band;
    std::vector<uchar> skin;
    for (float t = 0.1f * length; t <= 0.9f * length; t += 1) {
        const cv::Point2f p = a + (b - a) * (t / length) + inward * (towards * stepReach);
        const cv::Point q(cvRound(p.x), cvRound(p.y));
        if (q.x >= 0 && q.y >= 0 && q.x < gray_.cols && q.y < gray_.rows) {
            band.push_back(gray_.at<uchar>(q));
            skin.push_back(colour_ && skinColoured(colour_->at<cv::Vec3b>(q)));
        }
    }
    Evenness result;
    if (band.empty())
        return result;
    cv::Mat brightest;
    result.all = double(evenPlaces(band, brightest)) / double(band.size());
    result.skin = double(evenSkin(band, skin, brightest, 1)) / double(band.size());
    return result;
}

int PageDetector::evenSkin(const std::vector<uchar>& band, const std::vector<uchar>& skin,
                           const cv::Mat& brightest, int minRun) {
    // A hand is even skin; a brown cloth's darker checks are as warm in
    // colour, but darker than its pale ones beside them.
    int even = 0, run = 0;
    for (size_t k = 0; k <= band.size(); ++k) {
        if (k < band.size() && skin[k] && brightest.at<uchar>(int(k)) - band[k] < stepLevel) {
            ++run;
            continue;
        }
        if (run >= minRun)
            even += run;
        run = 0;
    }
    return even;
}

PageDetector::Evenness PageDetector::evenness(const PageQuad& quad, bool overCorner, float towards,
                                              int cut) const {
    // Over a corner, only what the picture shows of the outline is looked
    // at, and the two sides running to its edge must each show paper: a
    // line of the desk that outlines a wedge of it along with the page
    // shows the desk's pattern there.
    std::vector<cv::Point2f> outline(quad.begin(), quad.end());
    const float right = gray_.cols - 0.5f, bottom = gray_.rows - 0.5f;
    if (overCorner)
        outline =
            convexPart(outline, {{-0.5f, -0.5f}, {right, -0.5f}, {right, bottom}, {-0.5f, bottom}});
    const auto onEdge = [&](cv::Point2f p) {
        return overCorner && std::min({std::abs(p.x + 0.5f), std::abs(p.x - right),
                                       std::abs(p.y + 0.5f), std::abs(p.y - bottom)}) < 1e-2f;
    };
    cv::Point2f inner(0, 0);
    for (const cv::Point2f& p : outline)
        inner += p * (1.0f / float(outline.size()));
    std::vector<uchar> band;
    std::vector<uchar> skinAt;
    cv::Mat brightest;
    Evenness result;
    int even = 0, all = 0, skin = 0, uncutEven = 0, uncut = 0;
    double leastSkin = 1;      // of a side
    double leastUncovered = 1; // of a side, even with its hand left out
    // A brown cloth's mid checks are as warm in colour as a hand, and as
    // even along a row of them, between its darker ones: a hand's skin runs
    // on for longer than a check.
    const int minSkinRun = std::max(1, int(std::ceil(judgedPitch())));
    double uncutLevel = 0, cutLevel = 0; // of the brightest along them
    for (size_t i = 0; i < outline.size(); ++i) {
        const cv::Point2f a = outline[i], b = outline[(i + 1) % outline.size()];
        const bool edgeA = onEdge(a), edgeB = onEdge(b);
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if ((edgeA && edgeB) || length < 1)
            continue; // the picture's own edge
        const cv::Point2f inward = inwardNormal(a, b, length, inner);
        band.clear();
        skinAt.clear();
        int sideSkin = 0;
        for (float t = 0.1f * length; t <= 0.9f * length; t += 1) {
            const cv::Point2f p = a + (b - a) * (t / length) + inward * (towards * stepReach);
            const cv::Point q(cvRound(p.x), cvRound(p.y));
            if (q.x >= 0 && q.y >= 0 && q.x < gray_.cols && q.y < gray_.rows) {
                band.push_back(gray_.at<uchar>(q));
                if (colour_ && towards > 0) {
                    skinAt.push_back(skinColoured(colour_->at<cv::Vec3b>(q)));
                    sideSkin += skinAt.back();
                }
            }
        }
        if (band.empty())
            continue;
        const int sideEven = evenPlaces(band, brightest);
        const int covered =
            sideSkin >= minSkinRun ? evenSkin(band, skinAt, brightest, minSkinRun) : 0;
        leastUncovered = std::min(leastUncovered, double(sideEven - covered) / double(band.size()));
        if (towards > 0 && (edgeA || edgeB) && sideEven < minEvenness * double(band.size()))
            return {};
        const double share = double(sideEven) / double(band.size());
        result.leastSide = std::min(result.leastSide, share);
        result.mostSide = std::max(result.mostSide, share);
        even += sideEven;
        all += int(band.size());
        skin += sideSkin;
        leastSkin = std::min(leastSkin, double(sideSkin) / double(band.size()));
        const double level = cv::sum(brightest)[0];
        if (int(i) != cut) {
            uncutEven += sideEven;
            uncut += int(band.size());
            uncutLevel += level;
        } else {
            cutLevel = level / double(band.size());
        }
    }
    result.all = all ? double(even) / all : 0;
    // An arm runs on from the document's paper; a sheet as warm in colour
    // as skin (a yellow copy, a manila folder) is so all round.
    result.skin = all && leastSkin < maxSideSkin ? double(skin) / all : 0;
    // Nor is a hand paper along a side of the document, where the side runs
    // on across it past the document's end.
    if (result.skin > 0)
        result.leastSide = leastUncovered;
    // Paper along the cut about as bright as along the other sides is the
    // page's, with its print running off the picture there.
    const bool cutOnPaper = cut >= 0 && uncut && cutLevel > uncutLevel / uncut - maxCutDarkening;
    result.judged = cutOnPaper ? double(uncutEven) / uncut : result.all;
    return result;
}

} // namespace pixolancer
