// On a finely checked cloth, the outlines of its wide pale areas as
// candidate sides.
#include "image_storage.h"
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

// `from` eroded (or dilated) by `disc`, a kernel of rows centred on its
// middle column as an ellipse's are, into `to`: as cv::erode (cv::dilate)
// with a constant border that takes no part. The extreme over a row of the
// disc is that over a run of the row's width, and a run's is found from a
// run about half as wide by two shifted views: for a disc a few dozen pixels
// wide this takes a small share of the time of going over each of its
// pixels. `runs` keeps, per width on the way, the extremes over runs, and
// `padded` the picture inside its border.
void discMorphology(bool erode, const cv::Mat& from, const cv::Mat& disc,
                    std::vector<cv::Mat>& runs, cv::Mat& padded, cv::Mat& to) {
    const int r = disc.rows / 2;
    std::vector<int> halfWidths(size_t(disc.rows));
    for (int i = 0; i < disc.rows; ++i)
        halfWidths[size_t(i)] = cv::countNonZero(disc.row(i)) / 2;
    // The half widths on the way to the widest: each at most twice the last.
    const int widest = *std::max_element(halfWidths.begin(), halfWidths.end());
    std::vector<int> chain{0};
    std::vector<int> atWidth(size_t(widest) + 1, -1);
    atWidth[0] = 0;
    for (int w = 1; w <= widest; ++w) {
        if (std::find(halfWidths.begin(), halfWidths.end(), w) == halfWidths.end())
            continue;
        while (chain.back() < w)
            chain.push_back(chain.back() == 0 ? 1 : std::min(w, 2 * chain.back()));
        atWidth[size_t(w)] = int(chain.size()) - 1;
    }
    const auto extreme = [erode](const cv::Mat& a, const cv::Mat& b, cv::Mat c) {
        if (erode)
            cv::min(a, b, c);
        else
            cv::max(a, b, c);
    };
    const cv::Size size(from.cols + 2 * r, from.rows + 2 * r);
    fitImage(padded, size, CV_8U);
    cv::copyMakeBorder(from, padded, r, r, r, r, cv::BORDER_CONSTANT, erode ? 255 : 0);
    runs.resize(std::max(runs.size(), chain.size()));
    for (size_t k = 1; k < chain.size(); ++k)
        fitImage(runs[k], size, CV_8U);
    runs[0] = padded;
    const int w = size.width;
    const double bands = 2.0 * cv::getNumThreads();
    // Rows are independent along the way, and so are output rows after it.
    cv::parallel_for_(
        cv::Range(0, size.height),
        [&](const cv::Range& rows) {
            for (size_t k = 1; k < chain.size(); ++k) {
                const cv::Mat last = runs[k - 1].rowRange(rows.start, rows.end);
                const cv::Mat next = runs[k].rowRange(rows.start, rows.end);
                const int a = chain[k], d = a - chain[k - 1];
                if (d == a) { // from single pixels: three of them
                    extreme(last.colRange(0, w - 2), last.colRange(1, w - 1),
                            next.colRange(1, w - 1));
                    extreme(next.colRange(1, w - 1), last.colRange(2, w), next.colRange(1, w - 1));
                } else {
                    extreme(last.colRange(a - d, w - a - d), last.colRange(a + d, w - a + d),
                            next.colRange(a, w - a));
                }
            }
        },
        bands);
    fitImage(to, from.size(), CV_8U);
    // A few rows at a time, so that the rows the disc's rows read stay in
    // the cache.
    constexpr int stripe = 16;
    cv::parallel_for_(
        cv::Range(0, (from.rows + stripe - 1) / stripe),
        [&](const cv::Range& stripes) {
            for (int s = stripes.start; s < stripes.end; ++s) {
                const int y = s * stripe, n = std::min(stripe, from.rows - y);
                cv::Mat out = to.rowRange(y, y + n);
                for (int i = 0; i < disc.rows; ++i) {
                    const cv::Mat run = runs[size_t(atWidth[size_t(halfWidths[size_t(i)])])]
                                            .rowRange(y + i, y + i + n)
                                            .colRange(r, r + from.cols);
                    if (i == 0)
                        run.copyTo(out);
                    else
                        extreme(out, run, out);
                }
            }
        },
        bands);
}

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
    discMorphology(true, paper_, disc, discRuns_, padded_, eroded_);
    discMorphology(false, eroded_, disc, discRuns_, padded_, paper_);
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
