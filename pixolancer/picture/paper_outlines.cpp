// On a checked cloth, the outlines of its wide pale areas as candidate sides
// or as the page itself.
#include "disc_morphology.h"
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// A pale area on a finely checked cloth that may be paper: its area against
// its convex hull's, the most corners of its outline, and the share of the
// outline a stretch of it must have to be taken as a side.
constexpr double minPaperSolidity = 0.85;
constexpr size_t maxPaperCorners = 8;
constexpr double minPaperSideShare = 0.1;
// On a checked cloth where no lines show a page, a plain pale area: the
// share of a window a pitch across that is pale, the largest share of the
// picture it may cover, the least share of its bounding rectangle it fills,
// the evenness along the inside of its outline it needs and the most along
// the outside of any side.
constexpr double minPlainShare = 0.6;
constexpr double maxPlainShare = 0.5;
constexpr double minPlainFill = 0.75;
// With its print filled in, paper leaves its bounding rectangle only where
// its outline wavers; joined to glare or to checks it leaves more.
constexpr double minFilledPlainFill = 0.85;
constexpr double minPlainEvenness = 0.55;
constexpr double maxPlainOutside = 0.5;

} // namespace

void PageDetector::palestColour(const cv::Mat& picture) {
    paper_.create(picture.size(), CV_8U);
    // Rows go side by side, sixteen pixels at a time.
    cv::parallel_for_(cv::Range(0, picture.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* bgr = picture.ptr<uchar>(y);
            uchar* palest = paper_.ptr<uchar>(y);
            int x = 0;
            for (; x + 16 <= picture.cols; x += 16) {
                cv::v_uint8x16 b, g, r;
                cv::v_load_deinterleave(bgr + 3 * x, b, g, r);
                cv::v_store(palest + x, cv::v_min(cv::v_min(b, g), r));
            }
            for (; x < picture.cols; ++x)
                palest[x] = std::min({bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]});
        }
    });
}

void PageDetector::addPaperOutlines(const cv::Mat& picture, double minArea) {
    // The cloth's bands are coloured and its ground is a pale grey; paper is
    // pale in every colour. In the palest colour the bands fall well below
    // paper and the pale checks, which lie apart from each other: paper is
    // the one wide pale area, and its outline gives the page's sides where
    // the checks bend their directions too much to bring votes.
    palestColour(picture);
    cv::GaussianBlur(paper_, eroded_, cv::Size(), 1.5);
    // The cloth's bands on one side, its pale ground and paper on the other.
    cv::threshold(eroded_, paper_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // The pale checks, about half a pitch wide, go, and so do those along
    // the page.
    const int size = int(checkPitch_) | 1;
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {size, size});
    discMorphology(true, paper_, disc, disc_, eroded_);
    discMorphology(false, eroded_, disc, disc_, paper_);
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
    int families[2] = {0, 0};
    for (const PageLine& line : outlines)
        ++families[roughlyHorizontal(line) ? 0 : 1];
    sampleLines(outlines);
    for (const PageLine& line : lines_) {
        const bool near = std::any_of(outlines.begin(), outlines.end(), [&](const PageLine& o) {
            return !line.border && copies(line, o);
        });
        if (near ||
            (!line.border && ++families[roughlyHorizontal(line) ? 0 : 1] > maxLinesPerFamily))
            continue;
        outlines.push_back(line);
    }
    lines_.swap(outlines);
}

std::optional<PageQuad> PageDetector::plainArea(const cv::Mat& picture, double minArea) {
    // Paper is pale in every colour and plain across; the cloth, however
    // pale its checks, is pale only in one check of every few. Over a
    // window a pitch across, paper beside the checks stays mostly pale
    // even with its print, and the cloth much less so.
    const float pitch = judgedPitch();
    palestColour(picture);
    // Where the cloth's mid checks are pale enough to join its pale ones
    // above the level that parts the palest colour in two, the pale part
    // parted again tells them apart; each level is looked at.
    const double level =
        cv::threshold(paper_, eroded_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Every fourth pixel each way tells the levels well enough.
    cv::resize(paper_, plain_, {}, 0.25, 0.25, cv::INTER_NEAREST);
    cv::sort(plain_.reshape(1, 1), sorted_, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
    const uchar* const levels = sorted_.ptr<uchar>();
    const int firstPale =
        int(std::upper_bound(levels, levels + sorted_.cols, uchar(level)) - levels);
    const double paleLevel =
        cv::threshold(sorted_.colRange(std::min(firstPale, sorted_.cols - 1), sorted_.cols),
                      eroded_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const int size = int(pitch) | 1;
    // Squares, which OpenCV filters by rows and columns apart: one a pitch
    // wide fits in no pale check, half a pitch wide, however it is turned.
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {size, size});
    const cv::Mat half = cv::getStructuringElement(cv::MORPH_RECT, {size / 2 | 1, size / 2 | 1});
    std::optional<PageQuad> best;
    double bestEvenness = 0;
    std::vector<std::vector<cv::Point>> contours;
    // Where neither level shows an area, the palest is looked at again with
    // what its pale parts enclose filled in.
    for (const auto& [pale, filled] :
         {std::pair{level, false}, std::pair{paleLevel, false}, std::pair{paleLevel, true}}) {
        if (filled && best)
            break;
        cv::threshold(paper_, plain_, pale, 255, cv::THRESH_BINARY);
        cv::blur(plain_, eroded_, {size, size});
        cv::threshold(eroded_, eroded_, minPlainShare * 255, 255, cv::THRESH_BINARY);
        // The window's share places the paper's side to within half a
        // window; well inside it, the paper with its print, joined to what
        // is pale, has the side where the pale ends.
        cv::erode(eroded_, eroded_, half);
        cv::bitwise_or(plain_, eroded_, plain_);
        // Above the palest level only paper and the pale checks are pale,
        // each check apart, so what paper encloses is its own print: a
        // card's band and photo, whose thin margins the opening would
        // otherwise take away. Below it the mid checks join the pale ones
        // around the dark checks, which filling would take for paper.
        if (filled) {
            cv::findContours(plain_, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
            cv::drawContours(plain_, contours, -1, 255, cv::FILLED);
        }
        // Pale checks joined to the paper's side stand out from it by
        // about half a pitch, and the others are as narrow.
        cv::morphologyEx(plain_, plain_, cv::MORPH_OPEN, square);
        // What is left is wide and plain, no check: a pen across the paper
        // parts it in two, as close together as the pen is narrow, which a
        // closing joins again.
        cv::morphologyEx(plain_, plain_, cv::MORPH_CLOSE, half);
        cv::findContours(plain_, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            const double area = cv::contourArea(contour);
            if (area < minArea || area > maxPlainShare * double(gray_.total()))
                continue;
            const cv::RotatedRect box = cv::minAreaRect(contour);
            // The opening's square, upright while the area is turned,
            // fits into none of its corners: each loses a triangle of a
            // quarter of the square's area times the sine of twice the turn.
            const double openedBox =
                box.size.area() -
                double(size * size) * std::abs(std::sin(2 * box.angle * CV_PI / 180));
            if (std::min(box.size.width, box.size.height) < pitch ||
                area < (filled ? minFilledPlainFill : minPlainFill) * openedBox)
                continue;
            cv::Point2f corners[4];
            box.points(corners);
            // Top-left first, then clockwise as the picture shows it.
            PageQuad quad{corners[0], corners[1], corners[2], corners[3]};
            if (cross(quad[1] - quad[0], quad[2] - quad[1]) < 0)
                std::reverse(quad.begin(), quad.end());
            std::rotate(quad.begin(),
                        std::min_element(
                            quad.begin(), quad.end(),
                            [](cv::Point2f a, cv::Point2f b) { return a.x + a.y < b.x + b.y; }),
                        quad.end());
            quad = refine(quad);
            const Evenness inside = evenness(quad, false, 1);
            const double outside = evenness(quad, false, -1).mostSide;
            if (inside.all >= minPlainEvenness && outside <= maxPlainOutside &&
                inside.all > bestEvenness) {
                bestEvenness = inside.all;
                best = quad;
            }
        }
    }
    return best;
}

} // namespace pixolancer
