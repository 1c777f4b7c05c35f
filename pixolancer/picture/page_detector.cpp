#include "page_detector.h"

#include "convex_part.h"
#include "image_storage.h"
#include "shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

// A candidate side of the page.
struct PageLine {
    cv::Point2f origin;  // point of the line nearest the picture's origin
    cv::Point2f along;   // unit direction
    cv::Point2f normal;  // unit normal
    int first = 0;       // first position sampled along the line
    int count = 0;       // positions sampled inside the picture
    int offset = 0;      // where its running counts start in plusSums_ and minusSums_
    bool border = false; // an edge of the picture, where a page running off it is cut
};

namespace {

constexpr double pi = 3.14159265358979323846;

// Brightness below which all is black, on the logarithmic scale.
constexpr int darkestLevel = 50;
// Step (of 255 on the logarithmic scale, where white paper beside a desk 15 %
// darker makes about 25) between the two sides of a page border, measured
// `stepReach` pixels either side of it on the blurred working copy.
constexpr int stepLevel = 8;
constexpr int stepReach = 4;
// Canny's lower threshold for edges that may make such a step.
constexpr double stepEdgeLevel = 10;
// A sheet tinted a little, pink or cream, on a pale laminate steps up by
// little more than the sensor's noise; such faint steps are looked for only
// on a plain pale desk where no clear border shows, or only a small outline
// that may lie within the sheet (its print, its fold), and trusted only
// around a large page: along a small one the print's own edges make steps as
// faint.
constexpr int faintStepLevel = 7;
constexpr double faintEdgeLevel = 8;
constexpr double minFaintAreaShare = 0.1;
// How far a Hough line may lie beside the true border and still see it.
constexpr int lineSlack = 1;
constexpr int maxLinesPerFamily = 18;
// A checked cloth brings a strong line for every row of checks; its rows are
// told apart only when all of them are looked at, before the strongest few
// are kept.
constexpr int maxCandidatesPerFamily = 100;
// Those rows run in two or three directions only: among the lines of any
// other direction, in steps of 5 degrees, the strongest few are kept too,
// so that a small document's short sides are not crowded out.
constexpr int candidateDirections = 36;
constexpr int minCandidatesPerDirection = 8;
// Desk patterns: parallel lines (within `patternTurn` degrees) at least
// `minPatternGap` apart, with steps of the same sense and at least
// `patternTwin` times as much support.
constexpr double patternTurn = 1.5;
constexpr float minPatternGap = 6;
constexpr double patternTwin = 0.5;
constexpr float patternSlack = 0.15f;
// Row lines in one direction so few that each may be a lone edge beside its
// own copies in the Hough votes.
constexpr int loneRows = 2;
// A checked cloth: rows of its pattern each way.
constexpr int minCheckRows = 15;
// How light a picture of a pale desk is on average, on the logarithmic scale.
constexpr double minPaleLevel = 128;
// Pitch of the checks, in working pixels, from which the page's border keeps
// its direction where the checks meet it.
constexpr float minClearCheckPitch = 32;
// A pale area on a finely checked cloth that may be paper: its area against
// its convex hull's, the most corners of its outline, and the share of the
// outline a stretch of it must have to be taken as a side.
constexpr double minPaperSolidity = 0.85;
constexpr size_t maxPaperCorners = 8;
constexpr double minPaperSideShare = 0.1;
// Quads with the best borders that are judged on the paper inside them; on a
// patterned desk many strips of it border better than the page does, and
// long strips outscore a small document's outline by far.
constexpr size_t maxLeaders = 300;
// Share of the inside of a page's outline that is paper: most of it, whatever
// is printed near an edge or lies over it. A strip of a checked cloth or of a
// cutting mat changes from check to check along it and has half or less.
constexpr double minEvenness = 0.6;
// On a checked cloth, the evenness below which a side inside an outline
// counts against it, and how much an even side outside it does.
constexpr double minClothSideEvenness = 0.5;
constexpr double clothOutsideWeight = 0.6;
// Lines closer than this (and within 4 degrees) are one; a shadow's edge a
// few pixels inside the page is not the page's.
constexpr float nearCopy = 4;
// Hough cells: half a degree by one pixel; an edge point votes for lines
// within three degrees of its own direction.
constexpr int angleBins = 360;
constexpr int angleSpread = 6;
// An unsupported stretch of outline costs more than a supported one earns,
// so quads do not stretch out over the desk.
constexpr double unsupportedCost = 1.5;
// Acceptance: shares of the outline and of each side that must be border. A
// receipt's print runs close to its long sides, which then show their step
// only between its lines.
constexpr double minSupport = 0.65;
constexpr double minSideSupport = 0.2;
// An ID card under a camera that sees an A3 sheet covers about 4 % of the
// picture.
constexpr double minAreaShare = 0.012;
constexpr double minSideShare = 0.05;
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
// A page found smaller than the picture by this much is looked for again on
// its surroundings (its size and this share of it on every side), where the
// page must then cover `closerAreaShare` and overlap the first finding.
constexpr float closerGain = 0.6f;
constexpr float closerMargin = 0.5f;
constexpr double closerAreaShare = 0.1;
constexpr double minCloserOverlap = 0.4;

// A card's or a passport's print may run to within a few millimetres of its
// edge, as a coloured band darker than a pale desk: the band's inner edge
// then borders better than the document's own. A side moves out to a
// parallel line at most `maxWidening` of the quad's extent beyond it when
// that line has paper just inside it along `minWidenedSupport` of its length
// and the neighbouring sides keep their borders up to it.
constexpr float maxWidening = 0.4f;
constexpr double minWidenedSupport = 0.7;
constexpr double minWidenedNeighbour = 0.5;

float cross(cv::Point2f a, cv::Point2f b) {
    return a.x * b.y - a.y * b.x;
}

std::optional<cv::Point2f> meet(const PageLine& a, const PageLine& b) {
    // origin + t * along of `a` on b: (p - b.origin) . b.normal = 0
    const float d = a.along.dot(b.normal);
    if (std::abs(d) < 1e-3f)
        return std::nullopt;
    const float t = (b.origin - a.origin).dot(b.normal) / d;
    return a.origin + t * a.along;
}

// The quad four sides enclose, each corner where a side meets the one before.
std::optional<PageQuad> enclosed(const PageLine (&sides)[4]) {
    PageQuad quad;
    for (int i = 0; i < 4; ++i) {
        const auto corner = meet(sides[(i + 3) % 4], sides[i]);
        if (!corner)
            return std::nullopt;
        quad[size_t(i)] = *corner;
    }
    return quad;
}

// Positions along `line` (first and last) where it crosses a picture of
// `size`, worked out with two pixels to spare either way.
std::pair<int, int> sampledSpan(const PageLine& line, cv::Size size) {
    const int reach = int(std::hypot(size.width, size.height)) + 1;
    float from = float(-reach), to = float(reach);
    const auto clip = [&](float origin, float along, float high) {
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

PageLine lineThrough(cv::Point2f point, cv::Point2f direction) {
    PageLine line;
    line.along = direction * (1.0f / std::hypot(direction.x, direction.y));
    line.normal = {-line.along.y, line.along.x};
    line.origin = point - point.dot(line.along) * line.along;
    return line;
}

PageLine lineFromHough(float rho, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    PageLine line;
    line.normal = {c, s};
    line.along = {-s, c};
    line.origin = rho * line.normal;
    return line;
}

bool roughlyHorizontal(const PageLine& line) {
    return std::abs(line.along.x) >= std::abs(line.along.y);
}

double polygonArea(const PageQuad& q) {
    double a = 0;
    for (int i = 0; i < 4; ++i)
        a += cross(q[i], q[(i + 1) % 4]);
    return std::abs(a) / 2;
}

// Area the two quads share; it holds when a side of one lies on the other's,
// as where both are cut at the picture's edge.
double sharedArea(const PageQuad& a, const PageQuad& b) {
    const std::vector<cv::Point2f> common = convexPart({a.begin(), a.end()}, {b.begin(), b.end()});
    return common.empty() ? 0 : cv::contourArea(common);
}

double quadOverlap(const PageQuad& a, const PageQuad& b) {
    const double shared = sharedArea(a, b);
    const double all = polygonArea(a) + polygonArea(b) - shared;
    return all > 0 ? shared / all : 0;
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

} // namespace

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

    const cv::Rect whole({}, bgr.size());
    std::optional<PageQuad> quad = search(workingCopy, whole, whole, minAreaShare);
    float scale = float(bgr.cols) / workingCopy.cols;
    // Taken from the first look: a look for fainter borders counts the
    // desk's rows again.
    const bool finelyChecked = onFineChecks();
    const bool small = quad && polygonArea(*quad) < minFaintAreaShare * whole.area();
    if ((!quad || small) && checkPitch_ == 0 && cv::mean(gray_)[0] >= minPaleLevel) {
        const auto faint =
            searchBorders(workingCopy, whole, whole, minFaintAreaShare, faintStepLevel);
        // A small outline found first gives way only to a sheet around it.
        if (faint && (!quad || sharedArea(*quad, *faint) >= 0.9 * polygonArea(*quad)))
            quad = faint;
    }
    // An ID card or a receipt printed close to its edges shows no border
    // between the desk and its print on the working copy; it may at twice
    // the detail. So may a page on a finely checked cloth: where the checks
    // meet the page's border they bend its gradient, and the border gets too
    // few votes, when they are only a few working pixels wide.
    const cv::Size finer = finerSize(bgr.size());
    if ((!quad || finelyChecked) && finer != workingCopy.size()) {
        if (finer != bgr.size())
            shrinkTo(halved, finer, finer_);
        if (const auto finerQuad =
                search(finer == bgr.size() ? bgr : finer_, whole, whole, minAreaShare)) {
            quad = finerQuad;
            scale = float(bgr.cols) / finer.width;
        }
    }
    if (!quad)
        return std::nullopt;

    // A small document is looked at again, closer: its borders and what is
    // printed near them stand apart only there.
    const cv::Rect2f box = cv::boundingRect(std::vector<cv::Point2f>(quad->begin(), quad->end()));
    const float margin = closerMargin * std::max(box.width, box.height);
    const cv::Rect around =
        cv::Rect(cv::Point(cvFloor(box.x - margin), cvFloor(box.y - margin)),
                 cv::Point(cvCeil(box.br().x + margin), cvCeil(box.br().y + margin))) &
        whole;
    const float closerScale = float(around.width) / sizeWithin(around.size(), workingSide).width;
    if (closerScale < closerGain * scale && around.width >= 32 && around.height >= 32) {
        const cv::Size closerSize = sizeWithin(around.size(), workingSide);
        // Read in place when no smaller than the working size; closer_ never
        // holds a view of the caller's picture, which a later shrink would
        // write into.
        const cv::Mat region = bgr(around);
        if (closerSize != around.size())
            shrinkTo(region, closerSize, closer_);
        const std::optional<PageQuad> again =
            search(closerSize == around.size() ? region : closer_, around, whole, closerAreaShare);
        if (again && quadOverlap(*again, *quad) >= minCloserOverlap) {
            quad = again;
            scale = closerScale;
        }
    }
    return refineOnPicture(*quad, bgr, scale);
}

std::optional<PageQuad> PageDetector::search(const cv::Mat& picture, const cv::Rect& area,
                                             const cv::Rect& whole, double minShare) {
    // The working, finer and closer copies differ in size: each image keeps
    // the storage of the largest, so that no look frees and faults in memory
    // another one needs next. A view into it has neighbours that are not the
    // picture's: filters take their borders from the view alone.
    fitImage(gray_, picture.size(), CV_8U);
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
    cv::LUT(gray_, logarithmic, gray_);
    cv::GaussianBlur(gray_, gray_, cv::Size(), 1.5, 0, cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
    return searchBorders(picture, area, whole, minShare, stepLevel);
}

std::optional<PageQuad> PageDetector::searchBorders(const cv::Mat& picture, const cv::Rect& area,
                                                    const cv::Rect& whole, double minShare,
                                                    int step) {
    step_ = step;
    findStepEdges();
    // Only the picture's own edges may cut a page.
    collectLines({area.y == whole.y, area.br().y == whole.br().y, area.x == whole.x,
                  area.br().x == whole.br().x});
    if (onFineChecks())
        addPaperOutlines(picture, minShare * gray_.total());
    const std::optional<PageQuad> found = bestQuad(minShare * gray_.total());
    if (!found)
        return std::nullopt;

    // Pixel (i, j) has its centre at (i, j) here and covers [i, i+1) x [j, j+1)
    // of `picture` in continuous coordinates.
    PageQuad quad = refine(widened(*found));
    const float sx = float(area.width) / gray_.cols, sy = float(area.height) / gray_.rows;
    for (cv::Point2f& corner : quad)
        corner = {area.x + (corner.x + 0.5f) * sx, area.y + (corner.y + 0.5f) * sy};
    return quad;
}

void PageDetector::findStepEdges() {
    fitImage(gradX_, gray_.size(), CV_16S);
    fitImage(gradY_, gray_.size(), CV_16S);
    fitImage(edges_, gray_.size(), CV_8U);
    cv::Sobel(gray_, gradX_, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
    cv::Sobel(gray_, gradY_, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
    // Low thresholds: a page on a pale desk makes a faint edge; what is not
    // a border is sorted out below and by the scoring.
    const double edgeLevel = step_ == stepLevel ? stepEdgeLevel : faintEdgeLevel;
    cv::Canny(gradX_, gradY_, edges_, edgeLevel, 2 * edgeLevel, true);

    // Keep edges between two flat areas of different brightness; the thin
    // strokes of text and rules are dark on both sides' far side alike.
    // Each row of edges is judged on its own, so rows go side by side.
    const cv::Rect inside(0, 0, gray_.cols, gray_.rows);
    cv::parallel_for_(cv::Range(0, edges_.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uchar* edge = edges_.ptr<uchar>(y);
            const short* gx = gradX_.ptr<short>(y);
            const short* gy = gradY_.ptr<short>(y);
            for (int x = 0; x < edges_.cols; ++x) {
                if (!edge[x])
                    continue;
                const float reachPerGradient =
                    stepReach / std::sqrt(float(gx[x] * gx[x] + gy[x] * gy[x]));
                const cv::Point2f n(gx[x] * reachPerGradient, gy[x] * reachPerGradient);
                const cv::Point a(cvRound(x + n.x), cvRound(y + n.y));
                const cv::Point b(cvRound(x - n.x), cvRound(y - n.y));
                if (!inside.contains(a) || !inside.contains(b) ||
                    gray_.at<uchar>(a) - gray_.at<uchar>(b) < step_)
                    edge[x] = 0;
            }
        }
    });
}

void PageDetector::collectLines(const std::array<bool, 4>& pictureEdges) {
    pictureEdges_ = pictureEdges;
    // Hough voting in which each edge point votes only for lines within a
    // few degrees of its own direction: far fewer votes, far less clutter.
    static const std::array<cv::Point2f, angleBins> directions = [] {
        std::array<cv::Point2f, angleBins> d;
        for (int b = 0; b < angleBins; ++b)
            d[b] = {float(std::cos(b * pi / angleBins)), float(std::sin(b * pi / angleBins))};
        return d;
    }();
    // Edge points by the bin of their own direction, so that each bin's
    // votes come from a few runs of them and bins can be voted side by side.
    edgeBins_.clear();
    std::array<int, angleBins + 1> binStarts{};
    for (int y = 0; y < edges_.rows; ++y) {
        const uchar* edge = edges_.ptr<uchar>(y);
        const short* gx = gradX_.ptr<short>(y);
        const short* gy = gradY_.ptr<short>(y);
        for (int x = 0; x < edges_.cols; ++x) {
            if (!edge[x])
                continue;
            // Degrees from 0 to 360, good to a fraction of a bin.
            const float angle = cv::fastAtan2(gy[x], gx[x]);
            const int bin = int(std::lround(angle * (angleBins / 180.0f))) % angleBins;
            edgeBins_.push_back({{x, y}, bin});
            ++binStarts[size_t(bin) + 1];
        }
    }
    for (size_t b = 0; b < angleBins; ++b)
        binStarts[b + 1] += binStarts[b];
    edgesByBin_.resize(edgeBins_.size());
    std::array<int, angleBins> placed;
    std::copy(binStarts.begin(), binStarts.end() - 1, placed.begin());
    for (const EdgeBin& e : edgeBins_)
        edgesByBin_[size_t(placed[size_t(e.bin)]++)] = e.at;

    const int reach = int(std::ceil(std::hypot(gray_.cols, gray_.rows)));
    fitImage(votes_, {2 * reach + 1, angleBins}, CV_16U);
    cv::parallel_for_(cv::Range(0, angleBins), [&](const cv::Range& bins) {
        for (int b = bins.start; b < bins.end; ++b) {
            ushort* row = votes_.ptr<ushort>(b);
            std::fill(row, row + votes_.cols, ushort(0));
            const cv::Point2f direction = directions[size_t(b)];
            for (int k = -angleSpread; k <= angleSpread; ++k) {
                // The bins around it, wrapping round at 180 degrees.
                const size_t from = size_t((b + k + angleBins) % angleBins);
                for (int i = binStarts[from]; i < binStarts[from + 1]; ++i) {
                    const cv::Point p = edgesByBin_[size_t(i)];
                    ++row[cvRound(p.x * direction.x + p.y * direction.y) + reach];
                }
            }
        }
    });

    const int threshold = std::max(12, std::min(gray_.cols, gray_.rows) / 24);
    // Each bin's peaks are found side by side, then taken in the bins' order.
    binPeaks_.resize(size_t(votes_.rows));
    cv::parallel_for_(cv::Range(0, votes_.rows), [&](const cv::Range& bins) {
        for (int b = bins.start; b < bins.end; ++b) {
            std::vector<Peak>& found = binPeaks_[size_t(b)];
            found.clear();
            const ushort* row = votes_.ptr<ushort>(b);
            for (int r = 0; r < votes_.cols; ++r) {
                if (row[r] < threshold)
                    continue;
                bool highest = true;
                for (int db = -2; db <= 2 && highest; ++db)
                    for (int dr = -2; dr <= 2 && highest; ++dr) {
                        const int nb = b + db, nr = r + dr;
                        if ((db || dr) && nb >= 0 && nb < votes_.rows && nr >= 0 &&
                            nr < votes_.cols) {
                            const ushort v = votes_.at<ushort>(nb, nr);
                            // Ties go to the first cell met.
                            highest =
                                v < row[r] || (v == row[r] && (db > 0 || (db == 0 && dr > 0)));
                        }
                    }
                if (highest)
                    found.push_back({row[r], float(r - reach), float(b * pi / angleBins)});
            }
        }
    });
    peaks_.clear();
    for (const std::vector<Peak>& found : binPeaks_)
        peaks_.insert(peaks_.end(), found.begin(), found.end());
    std::sort(peaks_.begin(), peaks_.end(),
              [](const Peak& a, const Peak& b) { return a.votes > b.votes; });

    // Strongest first; near-copies of a stronger line are dropped.
    lines_.clear();
    int families[2] = {0, 0};
    std::array<int, candidateDirections> directionCounts{};
    std::vector<const Peak*> kept;
    for (const Peak& peak : peaks_) {
        bool near = false;
        for (const Peak* k : kept) {
            float dt = std::abs(peak.theta - k->theta);
            float dr = std::abs(peak.rho - k->rho);
            if (dt > pi / 2) { // the same line seen from the other side
                dt = float(pi) - dt;
                dr = std::abs(peak.rho + k->rho);
            }
            if (dt < 4 * pi / 180 && dr < nearCopy) {
                near = true;
                break;
            }
        }
        if (near)
            continue;
        PageLine line = lineFromHough(peak.rho, peak.theta);
        int& family = families[roughlyHorizontal(line) ? 0 : 1];
        int& direction = directionCounts[size_t(int(peak.theta * candidateDirections / pi) %
                                                candidateDirections)];
        if (family >= maxCandidatesPerFamily && direction >= minCandidatesPerDirection)
            continue;
        ++family;
        ++direction;
        kept.push_back(&peak);
        lines_.push_back(line);
    }

    // The picture's own edges, half a pixel outside the outermost pixels:
    // top, bottom, left, right.
    const float right = gray_.cols - 0.5f, bottom = gray_.rows - 0.5f;
    const std::pair<cv::Point2f, cv::Point2f> edges[] = {{{-0.5f, -0.5f}, {right, -0.5f}},
                                                         {{-0.5f, bottom}, {right, bottom}},
                                                         {{-0.5f, -0.5f}, {-0.5f, bottom}},
                                                         {{right, -0.5f}, {right, bottom}}};
    for (int i = 0; i < 4; ++i) {
        if (!pictureEdges[size_t(i)])
            continue;
        lines_.push_back(lineThrough(edges[i].first, edges[i].second - edges[i].first));
        lines_.back().border = true;
    }

    plusSums_.clear();
    minusSums_.clear();
    sampleLines(lines_);
    dropPatterns();
}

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
    // A strong edge leaves copies of itself in the Hough votes a degree or two
    // off, crossing it in the picture or running within a few pixels of it at
    // an end of its way across.
    const auto isCopy = [&](const PageLine& a, const PageLine& b) {
        if (std::abs(cross(a.normal, b.normal)) > maxTurn || a.count == 0)
            return false;
        const cv::Point2f p0 = a.origin + float(a.first) * a.along;
        const cv::Point2f p1 = p0 + float(a.count - 1) * a.along;
        const float d0 = (b.origin - p0).dot(b.normal), d1 = (b.origin - p1).dot(b.normal);
        return d0 * d1 <= 0 || std::min(std::abs(d0), std::abs(d1)) < minPatternGap;
    };
    // The pitch of the row of desk pattern that line `i` is one of, or 0;
    // `skipCopies` leaves its own copies out of its twins.
    const auto rowPitch = [&](size_t i, bool skipCopies) {
        const PageLine& a = lines_[i];
        const auto [strength, brighterPlus] = support(a);
        if (a.border || strength == 0)
            return 0.0f;
        gaps_.clear();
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
            if (std::abs(gap) >= minPatternGap && std::abs(gap) <= maxGap)
                gaps_.push_back(gap);
        }
        // Twins as far away on either side: the line is one of a row, whose
        // pitch is the nearest such pair's gap.
        float pitch = 0;
        for (const float g : gaps_)
            for (const float h : gaps_)
                if (g > 0 && h < 0 && std::abs(g + h) <= patternSlack * g + 1 &&
                    (pitch == 0 || g < pitch))
                    pitch = g;
        return pitch;
    };
    std::vector<char> pattern(lines_.size(), 0);
    std::vector<float> pitches;
    int rows[2] = {0, 0};
    for (size_t i = 0; i < lines_.size(); ++i) {
        const float pitch = rowPitch(i, false);
        pattern[i] = pitch > 0;
        if (pitch > 0) {
            pitches.push_back(pitch);
            ++rows[roughlyHorizontal(lines_[i]) ? 0 : 1];
        }
    }
    // A pale checked cloth has many rows both ways over a mostly light
    // picture; a page's print makes a few, a cutting mat is dark.
    checkPitch_ = 0;
    if (std::min(rows[0], rows[1]) >= minCheckRows && cv::mean(gray_)[0] >= minPaleLevel) {
        std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
        checkPitch_ = pitches[pitches.size() / 2];
    }
    // Rows both ways on a desk that is no pale cloth: a cutting mat's grid.
    grid_ = std::min(rows[0], rows[1]) >= minCheckRows && checkPitch_ == 0;
    // On a checked cloth or a printed desk a row line is often told only by
    // its own copies either side; but a lone row line in its direction makes
    // no row with its copies, or a document's strongest side would pass for
    // the desk's.
    for (size_t i = 0; i < lines_.size(); ++i)
        pattern[i] = pattern[i] && (rows[roughlyHorizontal(lines_[i]) ? 0 : 1] > loneRows ||
                                    rowPitch(i, true) > 0);
    // On a grid a line weaker than a stronger line it is a copy of is
    // dropped: a grid line's copies fill every place left for a small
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
                             ? strength < support(lines_[i]).first
                             : gridRow[i] && strength < patternTwin * support(lines_[i]).first &&
                                   std::abs(cross(lines_[i].normal, lines_[j].normal)) <= maxTurn;
    }
    int families[2] = {0, 0};
    size_t kept = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (pattern[i])
            continue;
        if (!lines_[i].border &&
            ++families[roughlyHorizontal(lines_[i]) ? 0 : 1] > maxLinesPerFamily)
            continue;
        lines_[kept++] = lines_[i];
    }
    lines_.resize(kept);
}

bool PageDetector::onFineChecks() const {
    return checkPitch_ > 0 && checkPitch_ < minClearCheckPitch;
}

void PageDetector::addPaperOutlines(const cv::Mat& picture, double minArea) {
    // The cloth's bands are coloured and its ground is a pale grey; paper is
    // pale in every colour. In the palest colour the bands fall well below
    // paper and the pale checks, which lie apart from each other: paper is
    // the one wide pale area, and its outline gives the page's sides where
    // the checks bend their directions too much to bring votes.
    paper_.create(picture.size(), CV_8U);
    for (int y = 0; y < picture.rows; ++y) {
        const cv::Vec3b* from = picture.ptr<cv::Vec3b>(y);
        uchar* to = paper_.ptr<uchar>(y);
        for (int x = 0; x < picture.cols; ++x)
            to[x] = std::min({from[x][0], from[x][1], from[x][2]});
    }
    cv::GaussianBlur(paper_, paper_, cv::Size(), 1.5);
    // The cloth's bands on one side, its pale ground and paper on the other.
    cv::threshold(paper_, paper_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // The pale checks, about half a pitch wide, go, and so do those along
    // the page.
    const int size = int(checkPitch_) | 1;
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {size, size});
    // Bands of rows, a few a thread, go side by side; each band reads its
    // neighbours' rows from the whole image, as one pass over it would.
    eroded_.create(paper_.size(), CV_8U);
    const double bands = 2.0 * cv::getNumThreads();
    const auto inBands = [&](decltype(cv::erode)* operation, const cv::Mat& from, cv::Mat& to) {
        cv::parallel_for_(
            cv::Range(0, from.rows),
            [&](const cv::Range& rows) {
                operation(from.rowRange(rows.start, rows.end), to.rowRange(rows.start, rows.end),
                          disc, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                          cv::morphologyDefaultBorderValue());
            },
            bands);
    };
    inBands(cv::erode, paper_, eroded_);
    inBands(cv::dilate, eroded_, paper_);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(paper_, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<PageLine> outlines;
    std::vector<cv::Point> hull, corners;
    for (const auto& contour : contours) {
        // Nearly all the picture pale: the bands did not stand apart, and
        // the outline runs along the picture's edges.
        const double area = cv::contourArea(contour);
        if (area < minArea || area > 0.9 * double(gray_.total()))
            continue;
        cv::convexHull(contour, hull);
        if (area < minPaperSolidity * cv::contourArea(hull))
            continue;
        // A hand, a pen or glare over a side adds corners to the outline;
        // the page's sides are still its long stretches.
        const double perimeter = cv::arcLength(hull, true);
        cv::approxPolyDP(hull, corners, 0.03 * perimeter, true);
        if (corners.size() > maxPaperCorners)
            continue;
        for (size_t i = 0; i < corners.size(); ++i) {
            const cv::Point2f a(corners[i]), b(corners[(i + 1) % corners.size()]);
            if (cv::norm(b - a) >= minPaperSideShare * perimeter)
                outlines.push_back(lineThrough(a, b - a));
        }
    }
    if (outlines.empty())
        return;
    // An outline's side takes the place of the Hough line it copies; the
    // strongest Hough lines fill up each family.
    const float maxTurn = std::sin(float(4 * pi / 180));
    int families[2] = {0, 0};
    for (const PageLine& line : outlines)
        ++families[roughlyHorizontal(line) ? 0 : 1];
    sampleLines(outlines);
    for (const PageLine& line : lines_) {
        const bool near = std::any_of(outlines.begin(), outlines.end(), [&](const PageLine& o) {
            return !line.border && std::abs(cross(o.normal, line.normal)) < maxTurn &&
                   std::abs((line.origin - o.origin).dot(o.normal)) < nearCopy;
        });
        if (near ||
            (!line.border && ++families[roughlyHorizontal(line) ? 0 : 1] > maxLinesPerFamily))
            continue;
        outlines.push_back(line);
    }
    lines_.swap(outlines);
}

void PageDetector::sampleLines(std::vector<PageLine>& lines) {
    // Room in the running counts for every position a line may sample, after
    // the lines sampled before, so that these can be sampled side by side.
    size_t room = plusSums_.size();
    for (PageLine& line : lines) {
        line.offset = int(room);
        const auto [first, last] = line.border ? std::pair(0, -1) : sampledSpan(line, gray_.size());
        room += 1 + size_t(std::max(0, last - first + 1));
    }
    plusSums_.resize(room);
    minusSums_.resize(room);
    cv::parallel_for_(cv::Range(0, int(lines.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            sampleLine(lines[size_t(i)]);
    });
}

void PageDetector::sampleLine(PageLine& line) {
    const cv::Rect2f inside(0, 0, float(gray_.cols - 1), float(gray_.rows - 1));
    int* plusSum = plusSums_.data() + line.offset;
    int* minusSum = minusSums_.data() + line.offset;
    line.first = 0;
    line.count = 0;
    plusSum[0] = 0;
    minusSum[0] = 0;
    if (line.border)
        return;
    // Both sides are looked at twice as far too: a border is a step between
    // two areas, a painted or printed line beside it only a ridge. Per place
    // across the line: the points near and far on the plus side, then on the
    // minus side, from the sampled point.
    constexpr int across = 2 * lineSlack + 1;
    const cv::Point2f step = line.normal * float(stepReach);
    cv::Point2f looks[across][4];
    for (int k = 0; k < across; ++k) {
        const cv::Point2f q = float(k - lineSlack) * line.normal;
        looks[k][0] = q + step;
        looks[k][1] = q + 2 * step;
        looks[k][2] = q - step;
        looks[k][3] = q - 2 * step;
    }
    // Sampled points this far inside have all their looks inside too.
    const float margin = float(2 * stepReach + lineSlack + 1);
    const cv::Rect2f safe(margin, margin, float(gray_.cols) - 2 * margin,
                          float(gray_.rows) - 2 * margin);
    const auto clamped = [&](cv::Point2f p) {
        return int(gray_.at<uchar>(std::clamp(cvRound(p.y), 0, gray_.rows - 1),
                                   std::clamp(cvRound(p.x), 0, gray_.cols - 1)));
    };
    // Inside, the four looks of a place are rounded (as cvRound does) and
    // found in the picture together.
    cv::v_float32x4 lookX[across], lookY[across];
    for (int k = 0; k < across; ++k) {
        lookX[k] = cv::v_float32x4(looks[k][0].x, looks[k][1].x, looks[k][2].x, looks[k][3].x);
        lookY[k] = cv::v_float32x4(looks[k][0].y, looks[k][1].y, looks[k][2].y, looks[k][3].y);
    }
    const cv::v_int32x4 rowStep = cv::v_setall_s32(int(gray_.step));
    // Each point of the span is still tested.
    const auto [first, last] = sampledSpan(line, gray_.size());
    for (int t = first; t <= last; ++t) {
        const cv::Point2f p = line.origin + float(t) * line.along;
        if (!inside.contains(p)) {
            if (line.count > 0)
                break;
            continue;
        }
        if (line.count == 0)
            line.first = t;
        const bool clamp = !safe.contains(p);
        bool plus = false, minus = false;
        for (int k = 0; k < across; ++k) {
            int v[4];
            if (clamp) {
                for (int m = 0; m < 4; ++m)
                    v[m] = clamped(p + looks[k][m]);
            } else {
                int offsets[4];
                cv::v_store(offsets, cv::v_round(cv::v_setall_f32(p.y) + lookY[k]) * rowStep +
                                         cv::v_round(cv::v_setall_f32(p.x) + lookX[k]));
                for (int m = 0; m < 4; ++m)
                    v[m] = gray_.data[offsets[m]];
            }
            plus = plus || std::min(v[0], v[1]) - std::max(v[2], v[3]) >= step_;
            minus = minus || std::min(v[2], v[3]) - std::max(v[0], v[1]) >= step_;
        }
        plusSum[line.count + 1] = plusSum[line.count] + plus;
        minusSum[line.count + 1] = minusSum[line.count] + minus;
        ++line.count;
    }
}

std::optional<PageQuad> PageDetector::bestQuad(double minArea) const {
    std::vector<int> horizontal, vertical;
    for (int i = 0; i < int(lines_.size()); ++i)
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

    // Supported length of one side: `line` from corner a to corner b, with
    // the page on the side of `inner`.
    const auto support = [&](const PageLine& line, cv::Point2f a, cv::Point2f b,
                             cv::Point2f inner) {
        float ta = (a - line.origin).dot(line.along), tb = (b - line.origin).dot(line.along);
        if (ta > tb)
            std::swap(ta, tb);
        const int from = std::clamp(int(std::ceil(ta)) - line.first, 0, line.count);
        const int to = std::clamp(int(std::floor(tb)) - line.first + 1, 0, line.count);
        const std::vector<int>& sums = (inner - a).dot(line.normal) > 0 ? plusSums_ : minusSums_;
        const int supported = to > from ? sums[line.offset + to] - sums[line.offset + from] : 0;
        return std::pair<double, double>(supported, tb - ta);
    };

    // Where the sides from `before` to `corner` and from `corner` to `after`
    // leave the picture on their way to a corner beyond it, and the length of
    // the picture's edge between those two points: on one edge, or on two
    // meeting at a corner of the picture.
    struct Crossing {
        cv::Point2f from, to;
        double edgeLength;
    };
    const auto pictureCrossing = [&](cv::Point2f before, cv::Point2f corner,
                                     cv::Point2f after) -> std::optional<Crossing> {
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
        if (e1 < 0 || e2 < 0 || !pictureEdges_[size_t(e1)] || !pictureEdges_[size_t(e2)])
            return std::nullopt;
        if (e1 == e2)
            return Crossing{from, to, cv::norm(to - from)};
        if (e1 / 2 == e2 / 2) // opposite edges
            return std::nullopt;
        const int vertical = e1 >= 2 ? e1 : e2, horizontal = e1 >= 2 ? e2 : e1;
        const cv::Point2f pictureCorner(vertical == 2 ? picture.x : picture.br().x,
                                        horizontal == 0 ? picture.y : picture.br().y);
        return Crossing{from, to, cv::norm(pictureCorner - from) + cv::norm(to - pictureCorner)};
    };

    // The best few by their borders; among them, paper shows along the
    // inside of every side, where a desk pattern changes from check to check.
    struct Leader {
        double score;
        PageQuad quad;
        bool overCorner; // a corner beyond the picture, judged on what is seen
    };
    std::vector<Leader> leaders;
    // Each quad's corners are where its horizontal sides cross its vertical
    // ones: worked out once for every such pair.
    struct Corner {
        std::optional<cv::Point2f> at;
        bool inPicture = false;
        bool allowed = false;
    };
    std::vector<Corner> corners(horizontal.size() * vertical.size());
    for (size_t h = 0; h < horizontal.size(); ++h)
        for (size_t v = 0; v < vertical.size(); ++v) {
            Corner& c = corners[h * vertical.size() + v];
            c.at = meet(lines_[horizontal[h]], lines_[vertical[v]]);
            c.inPicture = c.at && inPicture.contains(*c.at);
            c.allowed = c.at && allowed.contains(*c.at);
        }
    for (size_t t = 0; t < horizontal.size(); ++t)
        for (size_t b = t + 1; b < horizontal.size(); ++b)
            for (size_t l = 0; l < vertical.size(); ++l)
                for (size_t r = l + 1; r < vertical.size(); ++r) {
                    const PageLine& top = lines_[horizontal[t]];
                    const PageLine& bottom = lines_[horizontal[b]];
                    const PageLine& left = lines_[vertical[l]];
                    const PageLine& right = lines_[vertical[r]];
                    const Corner* quadCorners[] = {
                        &corners[t * vertical.size() + l], &corners[t * vertical.size() + r],
                        &corners[b * vertical.size() + r], &corners[b * vertical.size() + l]};
                    if (!quadCorners[0]->at || !quadCorners[1]->at || !quadCorners[2]->at ||
                        !quadCorners[3]->at)
                        continue;
                    const PageQuad quad{*quadCorners[0]->at, *quadCorners[1]->at,
                                        *quadCorners[2]->at, *quadCorners[3]->at};
                    // A page running off the picture has one side on its edge;
                    // that side can show no border, and is judged by the others.
                    const bool cut[] = {top.border, right.border, bottom.border, left.border};
                    if (cut[0] + cut[1] + cut[2] + cut[3] > 1)
                        continue;
                    // Or, running off over a corner of the picture, one
                    // corner beyond it.
                    int beyondCount = 0, far = -1;
                    for (int i = 0; i < 4; ++i)
                        if (!quadCorners[i]->inPicture) {
                            ++beyondCount;
                            far = i;
                        }
                    const bool farCorner = beyondCount == 1 && !cut[0] && !cut[1] && !cut[2] &&
                                           !cut[3] && reachable.contains(quad[size_t(far)]);
                    const bool withinAllowed =
                        std::all_of(std::begin(quadCorners), std::end(quadCorners),
                                    [](const Corner* c) { return c->allowed; });
                    if ((!farCorner && !withinAllowed) ||
                        !plausibleShape(quad, minSideShare * shortSide) ||
                        polygonArea(quad) < minArea)
                        continue;
                    // Sides between a side on the picture's edge and its
                    // opposite one end where the picture does, not where the
                    // page does.
                    if ((!cut[1] && !cut[3] &&
                         !alike(quad[0], quad[1], quad[3], quad[2], left, right)) ||
                        (!cut[0] && !cut[2] &&
                         !alike(quad[1], quad[2], quad[0], quad[3], top, bottom)))
                        continue;
                    const cv::Point2f inner = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
                    std::pair<double, double> sides[] = {support(top, quad[0], quad[1], inner),
                                                         support(right, quad[1], quad[2], inner),
                                                         support(bottom, quad[2], quad[3], inner),
                                                         support(left, quad[3], quad[0], inner)};
                    const PageLine* lines[] = {&top, &right, &bottom, &left};
                    double supported = 0, length = 0;
                    bool overCorner = false;
                    // The corner beyond the picture is the page's when both
                    // sides meeting there keep their borders up to the
                    // picture's edge: then they are judged on what the
                    // picture shows of them, and the picture's edge between
                    // them counts as border, as a cut side's does.
                    if (farCorner) {
                        const auto crossing =
                            pictureCrossing(quad[size_t(far + 3) % 4], quad[size_t(far)],
                                            quad[size_t(far + 1) % 4]);
                        if (crossing) {
                            const auto& [from, to, edgeLength] = *crossing;
                            const cv::Point2f before = quad[size_t(far + 3) % 4];
                            const cv::Point2f after = quad[size_t(far + 1) % 4];
                            const PageLine& in = *lines[(far + 3) % 4];
                            const PageLine& out = *lines[far];
                            const auto [s1, len1] =
                                support(in, from + (before - from) * cutReach, from, inner);
                            const auto [s2, len2] =
                                support(out, to, to + (after - to) * cutReach, inner);
                            if (s1 >= minCornerSupport * len1 && s2 >= minCornerSupport * len2) {
                                sides[(far + 3) % 4] = support(in, before, from, inner);
                                sides[far] = support(out, to, after, inner);
                                supported = length = edgeLength;
                                overCorner = true;
                            }
                        }
                        // Otherwise judged whole, as any quad reaching a
                        // little beyond the picture is; no further.
                        if (!overCorner && !withinAllowed)
                            continue;
                    }
                    bool everySide = true;
                    for (int i = 0; i < 4; ++i) {
                        const auto& [s, len] = sides[i];
                        if (!cut[i]) {
                            supported += s;
                            length += len;
                            everySide = everySide && s >= minSideSupport * len;
                            continue;
                        }
                        // The page runs off here if both neighbouring sides
                        // keep their borders up to the picture's edge; then
                        // the cut counts as border.
                        const cv::Point2f a = quad[size_t(i)], b = quad[size_t(i + 1) % 4];
                        const cv::Point2f beforeA = quad[size_t(i + 3) % 4];
                        const cv::Point2f afterB = quad[size_t(i + 2) % 4];
                        const auto [s1, len1] =
                            support(*lines[(i + 3) % 4], a + (beforeA - a) * cutReach, a, inner);
                        const auto [s2, len2] =
                            support(*lines[(i + 1) % 4], b, b + (afterB - b) * cutReach, inner);
                        everySide = everySide && s1 >= 0.5 * len1 && s2 >= 0.5 * len2;
                        supported += len;
                        length += len;
                    }
                    if (!everySide || supported < minSupport * length)
                        continue;
                    const double score = supported - unsupportedCost * (length - supported);
                    if (score <= 0)
                        continue;
                    if (leaders.size() < maxLeaders) {
                        leaders.push_back({score, quad, overCorner});
                    } else {
                        auto weakest = std::min_element(
                            leaders.begin(), leaders.end(),
                            [](const auto& a, const auto& b) { return a.score < b.score; });
                        if (score > weakest->score)
                            *weakest = {score, quad, overCorner};
                    }
                }
    // The judgement is at most 1: once a leader's score is below the best
    // judged one, none after it can win.
    std::sort(leaders.begin(), leaders.end(),
              [](const auto& a, const auto& b) { return a.score > b.score; });
    double bestScore = 0;
    std::optional<PageQuad> best;
    for (const auto& [score, quad, overCorner] : leaders) {
        if (score <= bestScore)
            break;
        const Evenness inside = evenness(quad, overCorner, 1);
        if (inside.all < minEvenness)
            continue;
        double judged = inside.all;
        // On a checked cloth every side of the page has paper all along its
        // inside and checks along its outside; a strip of the cloth joined
        // to the page's sides has checks inside one side, an outline within
        // the page (a band of print, a table) paper outside it.
        if (checkPitch_ > 0) {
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

PageDetector::Evenness PageDetector::evenness(const PageQuad& quad, bool overCorner,
                                              float towards) const {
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
    cv::Mat brightest;
    Evenness result;
    int even = 0, all = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const cv::Point2f a = outline[i], b = outline[(i + 1) % outline.size()];
        const bool edgeA = onEdge(a), edgeB = onEdge(b);
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if ((edgeA && edgeB) || length < 1)
            continue; // the picture's own edge
        cv::Point2f inward(-(b - a).y / length, (b - a).x / length);
        if (inward.dot(inner - a) < 0)
            inward = -inward;
        band.clear();
        for (float t = 0.1f * length; t <= 0.9f * length; t += 1) {
            const cv::Point2f p = a + (b - a) * (t / length) + inward * (towards * stepReach);
            const cv::Point q(cvRound(p.x), cvRound(p.y));
            if (q.x >= 0 && q.y >= 0 && q.x < gray_.cols && q.y < gray_.rows)
                band.push_back(gray_.at<uchar>(q));
        }
        if (band.empty())
            continue;
        // Brightness along the side against the side's own typical one;
        // a shadow or the lamp's fall-off changes it slowly, a check at once.
        const int window = std::max(3, int(band.size()) / 8);
        const cv::Mat row(1, int(band.size()), CV_8U, band.data());
        cv::dilate(row, brightest, cv::Mat::ones(1, 2 * window + 1, CV_8U), {-1, -1}, 1,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
        int sideEven = 0;
        for (size_t k = 0; k < band.size(); ++k)
            sideEven += brightest.at<uchar>(int(k)) - band[k] < stepLevel;
        if (towards > 0 && (edgeA || edgeB) && sideEven < minEvenness * double(band.size()))
            return {};
        const double share = double(sideEven) / double(band.size());
        result.leastSide = std::min(result.leastSide, share);
        result.mostSide = std::max(result.mostSide, share);
        even += sideEven;
        all += int(band.size());
    }
    result.all = all ? double(even) / all : 0;
    return result;
}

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
            if (line.border || std::abs(cross(line.normal, side.normal)) > maxTurn)
                continue;
            const auto a = meet(before, line), b = meet(after, line);
            const auto m = meet(through, line);
            if (!a || !b || !m)
                continue;
            const float out = (middle - *m).dot(inward);
            if (out < 2 || out > maxWidening * extent || out <= farthest)
                continue;
            if (paperInside(line, *a, *b, inward) < minWidenedSupport)
                continue;
            // The neighbouring sides from their old corners out to the line.
            if (paperInside(before, quad[i], *a, inwardOf(before)) < minWidenedNeighbour ||
                paperInside(after, quad[(i + 1) % 4], *b, inwardOf(after)) < minWidenedNeighbour)
                continue;
            farthest = out;
            moved[i] = line;
        }
    }
    return enclosed(moved).value_or(quad);
}

PageQuad PageDetector::refine(const PageQuad& quad) {
    const cv::Point2f inner = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
    PageLine sides[4];
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        sides[i] = lineThrough(a, b - a);
        const PageLine& side = sides[i];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const cv::Point2f inward = (inner - a).dot(side.normal) > 0 ? side.normal : -side.normal;

        // Edge points along the side whose brightness rises inwards, away
        // from the corners where the neighbouring side's edges lie.
        sidePoints_.clear();
        for (float t = 0.05f * length; t <= 0.95f * length; t += 1) {
            const cv::Point2f p = a + t * side.along;
            for (int k = -lineSlack - 1; k <= lineSlack + 1; ++k) {
                const cv::Point q(cvRound(p.x + k * side.normal.x),
                                  cvRound(p.y + k * side.normal.y));
                if (q.x < 0 || q.y < 0 || q.x >= edges_.cols || q.y >= edges_.rows ||
                    !edges_.at<uchar>(q))
                    continue;
                const cv::Point2f g(gradX_.at<short>(q), gradY_.at<short>(q));
                if (g.dot(inward) < 0.9f * std::hypot(g.x, g.y))
                    continue;
                sidePoints_.emplace_back(q);
            }
        }
        if (sidePoints_.size() < 10 || sidePoints_.size() < 0.2 * length)
            continue;
        cv::Vec4f fitted;
        cv::fitLine(sidePoints_, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
        sides[i] = lineThrough({fitted[2], fitted[3]}, {fitted[0], fitted[1]});
    }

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
    const cv::Point2f inner = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
    const cv::Rect2f pictureArea(0, 0, float(bgr.cols), float(bgr.rows));

    PageLine sides[4];
    std::vector<float> steps(2 * reach + 1), profile(2 * (reach + spacing) + 1);
    for (int i = 0; i < 4; ++i) {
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
        sidePoints_.clear();
        std::vector<float> strengths;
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
            sidePoints_.push_back(p +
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
                sidePoints_[kept++] = sidePoints_[n];
        sidePoints_.resize(kept);
        if (kept < 8)
            continue;
        cv::Vec4f fitted;
        cv::fitLine(sidePoints_, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
        const PageLine refitted = lineThrough({fitted[2], fitted[3]}, {fitted[0], fitted[1]});
        // A refit that turns away or moves off is a stray edge, not the border.
        if (std::abs(refitted.along.dot(sides[i].along)) > 0.995f &&
            std::abs((refitted.origin - a).dot(sides[i].normal)) < reach)
            sides[i] = refitted;
    }

    return enclosed(sides).value_or(quad);
}

} // namespace pixolancer
