// On a finely checked cloth, the outlines of its wide pale areas as
// candidate sides.
#include "disc_morphology.h"
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// A pale area on a finely checked cloth that may be paper: its area against
// its convex hull's, the most corners of its outline, and the share of the
// outline a stretch of it must have to be taken as a side.
constexpr double minPaperSolidity = 0.85;
constexpr size_t maxPaperCorners = 8;
constexpr double minPaperSideShare = 0.1;

} // namespace

void PageDetector::addPaperOutlines(const cv::Mat& picture, double minArea) {
    // The cloth's bands are coloured and its ground is a pale grey; paper is
    // pale in every colour. In the palest colour the bands fall well below
    // paper and the pale checks, which lie apart from each other: paper is
    // the one wide pale area, and its outline gives the page's sides where
    // the checks bend their directions too much to bring votes.
    cv::split(picture, colours_);
    cv::min(colours_[0], colours_[1], paper_);
    cv::min(paper_, colours_[2], paper_);
    cv::GaussianBlur(paper_, paper_, cv::Size(), 1.5);
    // The cloth's bands on one side, its pale ground and paper on the other.
    cv::threshold(paper_, paper_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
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

} // namespace pixolancer
