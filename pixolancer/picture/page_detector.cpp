// The looks the detector takes at a picture: the working copy, fainter
// borders on a plain pale desk, twice the detail, and closer around a small
// page.
#include "page_detector.h"

#include "image_storage.h"
#include "page_detector_levels.h"
#include "page_geometry.h"
#include "shrink.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// Brightness below which all is black, on the logarithmic scale.
constexpr int darkestLevel = 50;
// An ID card under a camera that sees an A3 sheet covers about 4 % of the
// picture.
constexpr double minAreaShare = 0.012;
// Share of a quad's area within another for it to lie (nearly all) within.
constexpr double nearlyAll = 0.9;
// A finer look's page within the first finding and smaller than this share
// of it is only a part of it; so is one with more paper just outside a side
// than the first has (by `maxOutsideLead` below) and little more along its
// inside (less than `minEvennessLead`): a page cut off across its print.
constexpr double maxPartShare = 0.8;
// A finer look's page with clearly less paper along the inside of its
// outline than the first finding, both measured on the finer copy, has a
// strip of the cloth's checks joined to it, unless the first finding has
// more paper just outside it (a part of the page, a card's band) and what
// the finer page adds to it is paper-bright over more of it than a strip of
// checks is, whose pale ones cover a quarter of it.
constexpr double minEvennessLead = 0.15;
constexpr double maxOutsideLead = 0.1;
constexpr double maxChecksPaperShare = 0.25;
// A closer page with paper just outside one of its sides by this much more
// than a plain pale area's outline shows it has is not the whole page.
constexpr double maxPlainOutsideLead = 0.05;
// Share of a plain desk's surroundings of a page where the look for fainter
// borders finds a step edge: a printed desk's pattern shows ten times as many.
constexpr double maxDeskPrintShare = 0.02;
// On such a desk, a quad whose inside's mean colour (within `maxColourOff` on
// each channel) covers this share of the picture around it is desk; a
// checked cloth's pale checks, the colour of paper, cover less beside a
// document where the checks go unseen.
constexpr double minDeskColourShare = 0.28;
constexpr int maxColourOff = 12;
// A page found smaller than the picture by this much is looked for again on
// its surroundings (its size and this share of it on every side), where the
// page must then cover `closerAreaShare`, or `maxPartShare` of what the first
// finding covers there (a narrow receipt turned across its surroundings
// fills less of them), and overlap the first finding (by
// `minOnPatternOverlap` where only the closer look sees the desk's pattern)
// or lie around nearly all of it, unless neither look sees a pattern. A page
// seen closer elsewhere on a pattern, or not at all where the first finding
// ran off the picture or lay on a mat's grid (seen at first or closer), was
// none.
constexpr float closerGain = 0.6f;
constexpr float closerMargin = 0.5f;
constexpr double closerAreaShare = 0.1;
constexpr double minCloserOverlap = 0.4;
constexpr double minOnPatternOverlap = 0.8;
// A line beyond its family's strongest few is a side only of a document
// smaller than this share of the picture: a larger page's sides outvote
// the desk's lines, whose weaker ones would outline strips of desk with it.
constexpr double maxCrowdedAreaShare = 0.1;
// When nothing shows on the working copy of a desk without checks, a small
// document may lie there with a hand, a pen or a shadow over most of a side:
// the finer look takes its sides from shorter runs of border. On a checked
// cloth they would let in the checks' rows; on a picture no larger than the
// finer copy, read as it is with the sensor's noise that shrinking averages
// away, the noise's own runs (a live picture of an empty desk).
constexpr int shortRunVoteDivisor = 36;
// Paper is as bright along the inside of its outline as in its middle,
// between its print; a glare patch fades out from its middle over many
// pixels, the middle's palest quarter being brighter than the rim's by more
// than this.
constexpr int maxMiddleRise = 2 * stepLevel;
constexpr double palestShare = 0.75;
// A colour's tint: its red above green and its green above blue (a pink
// page beside a grey desk differs by about 20 in the two together), and
// whether its red lies well above its blue, as skin's does: above 128 each
// where positive. A tinted page in a shadow differs by half as much: the
// two differences from the desk's are taken one and a half times.
const cv::Matx34f tintOfColour(0, -1, 1, 128, -1, 1, 0, 128, -4, 0, 3, 128);
constexpr float tintGain = 1.5f;

// A cutting mat's deep colour covers over this share of its picture, a
// checked cloth's (its coloured checks' darker ones) under this share.
constexpr int deepSaturation = 128;
constexpr double maxClothDeepShare = 0.3;

// The quad, given on the picture, on a copy `toCopy` times its size, whose
// pixels have their centres at whole coordinates.
PageQuad inPixelsOf(PageQuad quad, float toCopy) {
    for (cv::Point2f& corner : quad)
        corner = corner * toCopy - cv::Point2f(0.5f, 0.5f);
    return quad;
}

// The brightness below which `share` of the pixels of `gray` (its `channel`)
// within `mask` lie.
int levelBelow(const cv::Mat& gray, const cv::Mat& mask, double share, int channel = 0) {
    const int channels[] = {channel}, bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat histogram;
    cv::calcHist(&gray, 1, channels, mask, histogram, 1, bins, ranges);
    const double wanted = share * cv::sum(histogram)[0];
    double below = 0;
    for (int v = 0; v < 255; ++v) {
        below += histogram.at<float>(v);
        if (below >= wanted)
            return v;
    }
    return 255;
}

// Whether the picture's colour is as deep over as much of it as a mat's.
// Every fourth pixel each way tells the desk's share, at a sixteenth of the
// cost: it is judged on every picture.
bool deeplyColoured(const cv::Mat& bgr) {
    cv::Mat sample, hsv, saturation;
    cv::resize(bgr, sample, cv::Size(), 0.25, 0.25, cv::INTER_NEAREST);
    cv::cvtColor(sample, hsv, cv::COLOR_BGR2HSV);
    cv::extractChannel(hsv, saturation, 1);
    return cv::countNonZero(saturation >= deepSaturation) >= maxClothDeepShare * saturation.total();
}

// A mask of `size` set to `inside` within the quad and to `outside` beyond,
// into `mask`.
void quadMask(cv::Size size, const PageQuad& quad, uchar inside, uchar outside, cv::Mat& mask) {
    std::vector<cv::Point> corners;
    for (const cv::Point2f& corner : quad)
        corners.emplace_back(cvRound(corner.x), cvRound(corner.y));
    mask.create(size, CV_8U);
    mask.setTo(cv::Scalar::all(outside));
    cv::fillConvexPoly(mask, corners, cv::Scalar::all(inside));
}

cv::Mat quadMask(cv::Size size, const PageQuad& quad, uchar inside, uchar outside) {
    cv::Mat mask;
    quadMask(size, quad, inside, outside, mask);
    return mask;
}

// A mask of `size` set over the picture outside the quad, kept a step's
// reach off its outline, into `outside`; `drawn` is room for the quad's.
void outsideOff(cv::Size size, const PageQuad& quad, cv::Mat& drawn, cv::Mat& outside) {
    quadMask(size, quad, 0, 255, drawn);
    cv::erode(drawn, outside, cv::Mat::ones(2 * stepReach + 1, 2 * stepReach + 1, CV_8U));
}

// Share of the picture outside the quad, kept a step's reach off its outline,
// with a step edge.
double edgeShareOutside(const cv::Mat& edges, const PageQuad& quad) {
    cv::Mat drawn, outside;
    outsideOff(edges.size(), quad, drawn, outside);
    return cv::mean(edges, outside)[0] / 255;
}

// Share of what `larger` adds to `smaller`, kept a step's reach off both
// outlines, about as bright as the middle of the paper within `smaller`.
double addedPaperShare(const cv::Mat& gray, const PageQuad& smaller, const PageQuad& larger) {
    const cv::Mat reach = cv::Mat::ones(2 * stepReach + 1, 2 * stepReach + 1, CV_8U);
    const cv::Mat inner = quadMask(gray.size(), smaller, 255, 0);
    cv::Mat paper, around, added;
    cv::erode(inner, paper, reach);
    cv::dilate(inner, around, reach);
    cv::erode(quadMask(gray.size(), larger, 255, 0), added, reach);
    added &= ~around;
    const int count = cv::countNonZero(added), within = cv::countNonZero(paper);
    if (!count || !within)
        return 0;
    const int middle = levelBelow(gray, paper, 0.5);
    return cv::countNonZero(added & (gray >= middle - stepLevel)) / double(count);
}

// The typical tint (each of its first two's median) of `tints` all over or
// within the quad (in its pixels); not a number where the quad lies beyond.
cv::Vec2f typicalTint(const cv::Mat& tints, const std::optional<PageQuad>& within = {}) {
    if (!within)
        return {float(levelBelow(tints, cv::Mat(), 0.5, 0)),
                float(levelBelow(tints, cv::Mat(), 0.5, 1))};
    const cv::Rect box =
        cv::boundingRect(std::vector<cv::Point2f>(within->begin(), within->end())) &
        cv::Rect({}, tints.size());
    PageQuad inBox = *within;
    for (cv::Point2f& corner : inBox)
        corner -= cv::Point2f(box.tl());
    const cv::Mat mask = box.empty() ? cv::Mat() : quadMask(box.size(), inBox, 255, 0);
    if (box.empty() || !cv::countNonZero(mask))
        return {NAN, NAN};
    return {float(levelBelow(tints(box), mask, 0.5, 0)),
            float(levelBelow(tints(box), mask, 0.5, 1))};
}

// Share of the picture outside the quad, kept a step's reach off its outline,
// in the quad's mean colour inside, within a few levels on each channel.
double deskColourShare(const cv::Mat& bgr, const PageQuad& quad) {
    // Taken on nearly every picture off a checked cloth: the masks are kept
    // from one to the next, as fresh memory is slow to fault in.
    thread_local cv::Mat drawn, outer, inner, near;
    outsideOff(bgr.size(), quad, drawn, outer);
    quadMask(bgr.size(), quad, 255, 0, drawn);
    cv::erode(drawn, inner, cv::Mat::ones(2 * stepReach + 1, 2 * stepReach + 1, CV_8U));
    const int outside = cv::countNonZero(outer);
    if (!cv::countNonZero(inner) || !outside)
        return 0;
    const cv::Scalar middle = cv::mean(bgr, inner), off = cv::Scalar::all(maxColourOff);
    cv::inRange(bgr, middle - off, middle + off, near);
    cv::bitwise_and(near, outer, near);
    return cv::countNonZero(near) / double(outside);
}

bool liesWithin(const PageQuad& inner, const PageQuad& outer) {
    return sharedArea(inner, outer) >= nearlyAll * polygonArea(inner);
}

// Whether a side of the quad lies along an edge of `whole`, as that of a page
// cut there.
bool cutAtEdge(const PageQuad& quad, const cv::Rect& whole) {
    const auto on = [](float u, float edge) { return std::abs(u - float(edge)) <= 1; };
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        if ((on(a.x, whole.x) && on(b.x, whole.x)) || (on(a.y, whole.y) && on(b.y, whole.y)) ||
            (on(a.x, whole.br().x) && on(b.x, whole.br().x)) ||
            (on(a.y, whole.br().y) && on(b.y, whole.br().y)))
            return true;
    }
    return false;
}

// Whether the quad, in `gray`'s pixels, is clearly brighter in its middle
// than just inside its outline, past the blur of its border's step.
bool fadesOut(const cv::Mat& gray, const PageQuad& quad) {
    const cv::Mat inside = quadMask(gray.size(), quad, 255, 0);
    cv::Mat depth;
    cv::distanceTransform(inside, depth, cv::DIST_L2, 3);
    double deepest = 0;
    cv::minMaxLoc(depth, nullptr, &deepest);
    const cv::Mat rim = (depth >= stepReach) & (depth < 3 * stepReach);
    if (cv::countNonZero(rim) == 0)
        return false;
    return levelBelow(gray, depth >= deepest / 2, palestShare) >
           levelBelow(gray, rim, palestShare) + maxMiddleRise;
}

// Whether a side of `refitted` turns away from that of `found` by more than
// a widened side may.
bool turnedOff(const PageQuad& found, const PageQuad& refitted) {
    const float maxTurn = std::sin(float(maxWideningTurn * pi / 180));
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f u = found[(i + 1) % 4] - found[i];
        const cv::Point2f v = refitted[(i + 1) % 4] - refitted[i];
        if (std::abs(cross(u, v)) > maxTurn * std::hypot(u.x, u.y) * std::hypot(v.x, v.y))
            return true;
    }
    return false;
}

} // namespace

PageDetector::PageDetector() = default;
PageDetector::~PageDetector() = default;

cv::Size PageDetector::finerSize(cv::Size picture) {
    return sizeWithin(picture, 2 * workingSide);
}

std::optional<PageQuad> PageDetector::find(const cv::Mat& bgr) {
    CV_Assert(bgr.type() == CV_8UC3);
    const cv::Size working = sizeWithin(bgr.size(), workingSide);
    if (working == bgr.size())
        return find(bgr, bgr);
    const cv::Mat halved = halvedFor(bgr, finerSize(bgr.size()), halved_);
    shrinkTo(halved, working, small_);
    return find(bgr, small_, halved);
}

std::optional<PageQuad> PageDetector::find(const cv::Mat& bgr, const cv::Mat& workingCopy) {
    return find(bgr, workingCopy, bgr);
}

std::optional<PageQuad> PageDetector::find(const cv::Mat& bgr, const cv::Mat& workingCopy,
                                           const cv::Mat& halved) {
    CV_Assert(bgr.type() == CV_8UC3 && workingCopy.type() == CV_8UC3 && halved.type() == CV_8UC3);
    CV_Assert(workingCopy.size() == sizeWithin(bgr.size(), workingSide));
    if (bgr.cols < 32 || bgr.rows < 32)
        return std::nullopt;

    bool onGrid = false;
    deepDesk_ = deeplyColoured(workingCopy);
    std::optional<PageQuad> quad = look(bgr, workingCopy, halved, onGrid);
    // A shadow over a checked cloth may leave it too dark to be pale, its
    // checks then taken for a mat's grid; where the grid shows no page and
    // the colours are no mat's, the desk is looked at again as a cloth.
    if (!quad && onGrid && !deepDesk_) {
        shadedCloth_ = true;
        quad = look(bgr, workingCopy, halved, onGrid);
        shadedCloth_ = false;
    }
    return quad;
}

std::optional<PageQuad> PageDetector::look(const cv::Mat& bgr, const cv::Mat& workingCopy,
                                           const cv::Mat& halved, bool& onGrid) {
    const cv::Rect whole({}, bgr.size());
    deskTint_.reset();
    std::optional<PageQuad> quad = search(workingCopy, whole, whole, minAreaShare, sideVoteDivisor);
    bool plain = plainFound_;
    gray_.copyTo(workingGray_);
    float scale = float(bgr.cols) / workingCopy.cols;
    // Taken from the first look: a look for fainter borders counts the
    // desk's rows again.
    const bool finelyChecked = onFineChecks();
    const bool checked = checkPitch_ > 0;
    const float pitch = checkPitch_ * scale;
    // A mat's grid borders squares all round, which glare or a shadow
    // between its lines makes pale.
    onGrid = grid_;
    const bool small = quad && polygonArea(*quad) < minFaintAreaShare * whole.area();
    const bool pale = cv::mean(gray_)[0] >= minPaleLevel;
    if ((!quad || small) && !checked && pale) {
        const auto faint = searchBorders(workingCopy, whole, whole, minFaintAreaShare,
                                         faintStepLevel, sideVoteDivisor);
        // A small outline found first gives way only to a sheet around it,
        // and not on a desk printed all over, whose print the fainter steps
        // take up around the document.
        if (faint && (!quad || (liesWithin(*quad, *faint) &&
                                edgeShareOutside(edges_, inPixelsOf(*faint, 1 / scale)) <
                                    maxDeskPrintShare))) {
            quad = faint;
            plain = plainFound_;
        }
    }
    // An ID card or a receipt printed close to its edges shows no border
    // between the desk and its print on the working copy; it may at twice
    // the detail. So may a page on a finely checked cloth: where the checks
    // meet the page's border they bend its gradient, and the border gets too
    // few votes, when they are only a few working pixels wide. On a coarser
    // cloth a small document's edge, a check's pale ground outside it, is
    // too faint beside a card's band of print, whose inner edge may outline
    // it instead.
    const cv::Size finer = finerSize(bgr.size());
    if ((!quad || finelyChecked || (checked && small)) && finer != workingCopy.size()) {
        if (finer != bgr.size())
            shrinkTo(halved, finer, finer_);
        const bool shortRuns = !checked && finer != bgr.size();
        // A receipt's print, close to its sides, lies within the reach of
        // their step; a cloth's or a mat's thin lines, or a wood's darker
        // grain between pale streaks, would step up as near.
        nearSteps_ = pale && !checked && !onGrid;
        gridUnseen_ = !onGrid;
        const auto finerQuad =
            search(finer == bgr.size() ? bgr : finer_, whole, whole, minAreaShare,
                   shortRuns ? shortRunVoteDivisor : sideVoteDivisor);
        nearSteps_ = false;
        gridUnseen_ = false;
        // On a checked cloth the finer look may find only a part of the page
        // the first found (a card's print between its bands, where the checks
        // take its margins, or a page with a side across its print and paper
        // going on past it, where the first has as much paper along its
        // inside): the first finding stands, and is looked at closer.
        const float toFiner = float(finer.width) / whole.width;
        const auto paperPast = [&] {
            const PageQuad first = inPixelsOf(*quad, toFiner),
                           second = inPixelsOf(*finerQuad, toFiner);
            return evenness(second, false, -1).mostSide >=
                       evenness(first, false, -1).mostSide + maxOutsideLead &&
                   evenness(first, false, 1).all + minEvennessLead > evenness(second, false, 1).all;
        };
        const bool part =
            finerQuad && quad && liesWithin(*finerQuad, *quad) &&
            (polygonArea(*finerQuad) < maxPartShare * polygonArea(*quad) || paperPast());
        // It may also outline the page with a strip of checks joined to it
        // where the first look found the page alone.
        const auto checksJoined = [&] {
            const PageQuad first = inPixelsOf(*quad, toFiner),
                           second = inPixelsOf(*finerQuad, toFiner);
            return evenness(first, false, 1).all >=
                       evenness(second, false, 1).all + minEvennessLead &&
                   (evenness(first, false, -1).mostSide <
                        evenness(second, false, -1).mostSide + maxOutsideLead ||
                    addedPaperShare(gray_, first, second) < maxChecksPaperShare);
        };
        if (finerQuad && !part && !(quad && checksJoined())) {
            quad = finerQuad;
            scale = float(bgr.cols) / finer.width;
            plain = plainFound_;
        }
    }
    // A tinted sheet (a passport's pink pages, a green slip) on a pale desk
    // may be no brighter than the desk, only of another colour; a shadow
    // or a fold across it then outlines a part of it at most.
    const float tintScale = float(bgr.cols) / workingCopy.cols;
    if ((!quad || polygonArea(*quad) < minFaintAreaShare * whole.area()) && pale && !checked &&
        !onGrid) {
        fitImage(tints_, workingCopy.size(), CV_8UC3);
        cv::transform(workingCopy, tints_, tintOfColour);
        deskTint_ = typicalTint(tints_);
        // Only a part of a sheet of another colour than the desk's, which
        // goes on past one of its sides, is looked around for the whole. A
        // card's coloured band along the side of its print is no such sheet:
        // past a side, the tint must lie no farther from the part's own than
        // the desk's does.
        if (quad) {
            const PageQuad found = inPixelsOf(*quad, 1 / tintScale);
            const cv::Vec2f insideTint = typicalTint(tints_, found);
            const double inside = cv::norm(insideTint - *deskTint_, cv::NORM_L1);
            const cv::Point2f inner = centreOf(found);
            bool goesOn = false;
            for (size_t i = 0; i < 4 && !goesOn && tintGain * inside >= stepLevel; ++i) {
                const cv::Point2f a = found[i], b = found[(i + 1) % 4];
                const float length = std::hypot(b.x - a.x, b.y - a.y);
                const cv::Point2f out = -inwardNormal(a, b, length, inner);
                const cv::Point2f from = a + 0.1f * (b - a), to = a + 0.9f * (b - a);
                const PageQuad band{from + out * float(stepReach), to + out * float(stepReach),
                                    to + out * float(3 * stepReach),
                                    from + out * float(3 * stepReach)};
                const cv::Vec2f bandTint = typicalTint(tints_, band);
                goesOn = 2 * cv::norm(bandTint - *deskTint_, cv::NORM_L1) >= inside &&
                         cv::norm(bandTint - insideTint, cv::NORM_L1) <= inside;
            }
            if (!goesOn)
                deskTint_.reset();
        }
    }
    if (deskTint_) {
        const auto tinted = search(workingCopy, whole, whole, minAreaShare, sideVoteDivisor);
        // A desk printed in colours shows such steps all over.
        if (tinted &&
            edgeShareOutside(edges_, inPixelsOf(*tinted, 1 / tintScale)) < maxDeskPrintShare &&
            (!quad || (liesWithin(*quad, *tinted) &&
                       polygonArea(*quad) < maxPartShare * polygonArea(*tinted)))) {
            quad = tinted;
            scale = tintScale;
            plain = false;
        } else
            deskTint_.reset();
    }
    if (!quad)
        return std::nullopt;

    // In the colour of much of a desk printed all over, judged on the look
    // that found it, whose step edges edges_ holds until the closer look.
    const PageQuad judged = *quad;
    const bool deskColoured =
        !checked && !onGrid &&
        deskColourShare(workingCopy, inPixelsOf(*quad, float(workingCopy.cols) / whole.width)) >=
            minDeskColourShare &&
        edgeShareOutside(edges_, inPixelsOf(*quad, float(edges_.cols) / whole.width)) >=
            maxDeskPrintShare;
    // A small document is looked at again, closer: its borders and what is
    // printed near them stand apart only there.
    const cv::Rect2f box = cv::boundingRect(std::vector<cv::Point2f>(quad->begin(), quad->end()));
    const float margin = closerMargin * std::max(box.width, box.height);
    const cv::Rect around =
        cv::Rect(cv::Point(cvFloor(box.x - margin), cvFloor(box.y - margin)),
                 cv::Point(cvCeil(box.br().x + margin), cvCeil(box.br().y + margin))) &
        whole;
    const float closerScale = float(around.width) / sizeWithin(around.size(), workingSide).width;
    // On a checked cloth a small document found at twice the detail is still
    // looked at closer, if only a little: a card's margins beside its band
    // and its photo, a few pixels wide there, are where the pale checks
    // leave its edge no step, and its print's edges outline it instead. Only
    // a look much closer judges the finding; this one only mends it, twice
    // the detail having judged it already.
    const bool muchCloser = closerScale < closerGain * scale;
    if ((muchCloser || (checked && small && closerScale < scale)) && around.width >= 32 &&
        around.height >= 32) {
        const cv::Size closerSize = sizeWithin(around.size(), workingSide);
        // Read in place when no smaller than the working size; closer_ never
        // holds a view of the caller's picture, which a later shrink would
        // write into.
        const cv::Mat region = bgr(around);
        if (closerSize != around.size())
            shrinkTo(region, closerSize, closer_);
        // Closer, a small page's surroundings show too few of a cloth's rows
        // to be told checked; they are judged as the first look saw them.
        clothPitch_ = pitch / closerScale;
        const double closerShare =
            std::min(closerAreaShare, maxPartShare * polygonArea(*quad) / around.area());
        const std::optional<PageQuad> again = search(closerSize == around.size() ? region : closer_,
                                                     around, whole, closerShare, sideVoteDivisor);
        clothPitch_ = 0;
        // A mat's thin lines may show as rows both ways only closer, as a
        // grid or, under glare, as a pale cloth's checks.
        const bool patternCloser = grid_ || checkPitch_ > 0;
        const bool newPattern = patternCloser && !onGrid && !checked;
        // A shadow's or glare's edge across a page may split it at first:
        // the closer look then sees the whole page around the part found. On
        // a pattern seen only closer a glare patch's squares outline a patch
        // of desk beside the first: there a page seen closer must match it.
        // So must one seen only a little closer, which mends the finding and
        // may take a passport's fold or a card's photo's edge for a side.
        // A plain pale area's outline is the paper's own: lines closer take
        // its place only with no more paper past them, unlike a part of the
        // page (its print between a card's bands) or a side cut across it.
        const auto noPaperPast = [&] {
            const float toCloser = float(gray_.cols) / around.width;
            const auto inCloser = [&](const PageQuad& found) {
                PageQuad inside = found;
                for (cv::Point2f& corner : inside)
                    corner =
                        (corner - cv::Point2f(around.tl())) * toCloser - cv::Point2f(0.5f, 0.5f);
                return inside;
            };
            const PageQuad closer = inCloser(*again), first = inCloser(*quad);
            return evenness(closer, false, -1).mostSide <
                   evenness(first, false, -1).mostSide + maxPlainOutsideLead;
        };
        // Without a pattern at either look, a small page's first finding may
        // be a strip of desk beside it (wood grain along a shadow's edge): a
        // page seen much closer elsewhere is the document then.
        const bool unpatterned = muchCloser && !onGrid && !checked && !patternCloser;
        if (again && (unpatterned ||
                      quadOverlap(*again, *quad) >=
                          (newPattern || !muchCloser ? minOnPatternOverlap : minCloserOverlap) ||
                      liesWithin(*quad, *again))) {
            if (!plain || noPaperPast()) {
                quad = again;
                scale = closerScale;
            }
        } else if (muchCloser &&
                   (again || cutAtEdge(*quad, whole) || onGrid || checked || patternCloser ||
                    fadesOut(workingGray_,
                             inPixelsOf(*quad, float(workingCopy.cols) / whole.width)))) {
            // The small page found was desk when the closer look sees a page
            // elsewhere (beside a patch of checks), or none where the
            // finding ran off the picture (a strip of printed desk beside a
            // dark object, whose print breaks up its sides closer) or lay on
            // a mat's grid (glare between its lines) or a checked cloth (a
            // block of checks, told apart from paper closer), or when it fades
            // out from its middle (glare). A document's sides stand out
            // closer; only a whole receipt's, its print close to them, may
            // not.
            return std::nullopt;
        }
    }
    // On a desk printed all over, a patch of the desk between the things
    // lying on it (a telephone, a book, a cup) has their edges for sides and
    // the desk's own colour inside; a document has its paper's. What the
    // closer look makes of it must be in that colour too.
    if (deskColoured &&
        (*quad == judged ||
         deskColourShare(workingCopy, inPixelsOf(*quad, float(workingCopy.cols) / whole.width)) >=
             minDeskColourShare))
        return std::nullopt;
    return refineOnPicture(slidEnds(*quad, bgr, scale), bgr, scale);
}

std::optional<PageQuad> PageDetector::search(const cv::Mat& picture, const cv::Rect& area,
                                             const cv::Rect& whole, double minShare,
                                             int voteDivisor) {
    // The working, finer and closer copies differ in size: each image keeps
    // the storage of the largest, so that no look frees and faults in memory
    // another one needs next. A view into it has neighbours that are not the
    // picture's: filters take their borders from the view alone.
    fitImage(gray_, picture.size(), CV_8U);
    // Blurred into from a kept image: in place, the blur would copy it first.
    fitImage(sharp_, picture.size(), CV_8U);
    if (deskTint_) {
        // How far each colour's tint lies from the desk's: the desk is dark,
        // a tinted sheet bright, in the light or in a shadow.
        fitImage(tints_, picture.size(), CV_8UC3);
        cv::transform(picture, tints_, tintOfColour);
        // A hand is of another colour than the desk too, and no page: skin
        // (red above green above blue, red well above blue, as the quads'
        // judgement has it) counts as desk.
        fitImage(skin_, picture.size(), CV_8U);
        cv::inRange(tints_, cv::Scalar::all(128), cv::Scalar::all(255), skin_);
        cv::absdiff(tints_, cv::Scalar((*deskTint_)[0], (*deskTint_)[1], 0), tints_);
        cv::transform(tints_, sharp_, cv::Matx13f(tintGain, tintGain, 0));
        sharp_.setTo(0, skin_);
        cv::GaussianBlur(sharp_, gray_, cv::Size(), 1.5, 0,
                         cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
        return searchBorders(picture, area, whole, minShare, stepLevel, voteDivisor);
    }
    cv::cvtColor(picture, gray_, cv::COLOR_BGR2GRAY);
    // On a logarithmic scale a shadow shifts both sides of the page border
    // alike, so the border's step is the same in the light and in the shade.
    static const cv::Mat logarithmic = [] {
        cv::Mat table(1, 256, CV_8U);
        for (int v = 0; v < 256; ++v)
            table.at<uchar>(v) = cv::saturate_cast<uchar>(
                255 * std::log(std::max(v, darkestLevel) / double(darkestLevel)) /
                std::log(255.0 / darkestLevel));
        return table;
    }();
    cv::LUT(gray_, logarithmic, sharp_);
    cv::GaussianBlur(sharp_, gray_, cv::Size(), 1.5, 0, cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
    return searchBorders(picture, area, whole, minShare, stepLevel, voteDivisor);
}

std::optional<PageQuad> PageDetector::searchBorders(const cv::Mat& picture, const cv::Rect& area,
                                                    const cv::Rect& whole, double minShare,
                                                    int step, int voteDivisor) {
    plainFound_ = false;
    step_ = step;
    shortRuns_ = voteDivisor > sideVoteDivisor;
    colour_ = &picture;
    findStepEdges();
    // Only the picture's own edges may cut a page.
    collectLines({area.y == whole.y, area.br().y == whole.br().y, area.x == whole.x,
                  area.br().x == whole.br().x},
                 voteDivisor);
    if (onFineChecks())
        addPaperOutlines(picture, minShare * gray_.total());
    addBorderEnds();
    // A line crowded out of its family's strongest is a side only of a
    // document small in the whole picture, looked for only when the strongest
    // lines show no larger page.
    const double minArea = minShare * gray_.total();
    const double maxCrowdedArea = maxCrowdedAreaShare * whole.area() * gray_.total() / area.area();
    std::optional<PageQuad> found = bestQuad(minArea, 0);
    if ((!found || polygonArea(*found) <= maxCrowdedArea) &&
        std::any_of(lines_.begin(), lines_.end(), [](const PageLine& l) { return l.crowded; }))
        found = bestQuad(minArea, maxCrowdedArea);
    // On a checked cloth a row of checks beside a side that brings no line of
    // its own (a receipt's short side beside pale checks) may stand for it,
    // with a strip of checks inside.
    if (found && judgedPitch() > 0)
        found = movedToPaper(*found);
    // A quad running on past two sides of the page over the cloth has the
    // cloth inside each along its stretch past the other: once one side is
    // pulled in, the other is looked along again.
    const auto pullIn = [&] {
        for (int pass = 0; pass < 2 && judgedPitch() > 0; ++pass) {
            const PageQuad in = pulledIn(*found);
            if (in == *found)
                break;
            found = in;
        }
    };
    if (found) {
        pullIn();
        if (judgedPitch() > 0)
            found = pushedOut(*found);
        const PageQuad wide = widened(*found, area, whole);
        PageQuad refitted = refine(wide);
        // A short side's line lies along its Hough bin, which may turn a few
        // degrees off the side's own edge; a card's edge beyond its band then
        // turns too far from it to be widened to. Refitted to its edge points,
        // the side lies parallel to that edge again.
        if (wide == *found && turnedOff(*found, refitted)) {
            const PageQuad again = widened(refitted, area, whole);
            if (again != refitted)
                refitted = refine(again);
        }
        found = refitted;
    }
    // On a checked cloth a document's sides may bring no lines at all, beside
    // its pale checks; the document is still the one plain pale area, whose
    // outline is the paper's own, not its print's. Glare over the checks
    // beyond a side may make them pale enough to join it: that side has the
    // cloth inside it, and is pulled in as a quad's is.
    else if (judgedPitch() > 0) {
        found = plainArea(picture, minArea);
        plainFound_ = bool(found);
        if (found)
            pullIn();
    }
    colour_ = nullptr;
    if (!found)
        return std::nullopt;

    // Pixel (i, j) has its centre at (i, j) here and covers [i, i+1) x [j, j+1)
    // of `picture` in continuous coordinates.
    PageQuad quad = *found;
    const float sx = float(area.width) / gray_.cols, sy = float(area.height) / gray_.rows;
    for (cv::Point2f& corner : quad)
        corner = {area.x + (corner.x + 0.5f) * sx, area.y + (corner.y + 0.5f) * sy};
    return quad;
}

} // namespace pixolancer
