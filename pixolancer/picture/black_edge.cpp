#include "black_edge.h"

#include "image_storage.h"
#include "paper_brightness.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// Darker than this share of the paper's brightness is desk or shadow beside
// the page; paper in a shadow stays brighter.
constexpr double darkShare = 0.45;
// A row or column this dark from end to end is margin, not page.
constexpr double marginShare = 0.9;
// Paper darker than this is no paper: the picture is left alone.
constexpr int dimmestPaper = 60;

bool mostlyDark(const cv::Mat& dark, const cv::Rect& line) {
    return cv::countNonZero(dark(line)) >= marginShare * line.area();
}

} // namespace

void BlackEdge::measure(const cv::Mat& smallBgr) {
    CV_Assert(smallBgr.type() == CV_8UC3);
    kept_ = {0, 0, 1, 1};
    darkLimit_ = 0;
    anyBorder_ = false;
    anyMarked_ = false;
    if (smallBgr.empty())
        return;

    cv::cvtColor(smallBgr, gray_, cv::COLOR_BGR2GRAY);
    const int paper = brightestLevel(gray_, 0.10);
    if (paper < dimmestPaper)
        return;
    darkLimit_ = int(darkShare * paper);
    cv::compare(gray_, darkLimit_, dark_, cv::CMP_LT);
    if (cv::countNonZero(dark_) == 0) {
        darkLimit_ = 0; // nothing dark: nothing to trim or whiten
        return;
    }

    // Trim from each side until the outer row or column holds page.
    int top = 0, bottom = dark_.rows, left = 0, right = dark_.cols;
    for (bool moved = true; moved;) {
        moved = false;
        while (bottom - top > 1 && mostlyDark(dark_, {left, top, right - left, 1}))
            ++top, moved = true;
        while (bottom - top > 1 && mostlyDark(dark_, {left, bottom - 1, right - left, 1}))
            --bottom, moved = true;
        while (right - left > 1 && mostlyDark(dark_, {left, top, 1, bottom - top}))
            ++left, moved = true;
        while (right - left > 1 && mostlyDark(dark_, {right - 1, top, 1, bottom - top}))
            --right, moved = true;
    }
    // Nothing but dark: no page to trim to.
    if (bottom - top <= 1 || right - left <= 1) {
        darkLimit_ = 0;
        return;
    }
    const cv::Rect kept(left, top, right - left, bottom - top);
    kept_ = {double(left) / dark_.cols, double(top) / dark_.rows, double(kept.width) / dark_.cols,
             double(kept.height) / dark_.rows};

    // Dark areas of the kept part that touch its border.
    const cv::Mat keptDark = dark_(kept);
    const int count = cv::connectedComponents(keptDark, labels_, 8, CV_32S);
    std::vector<uchar> touches(count, 0);
    for (int x = 0; x < kept.width; ++x) {
        touches[labels_.at<int>(0, x)] = 1;
        touches[labels_.at<int>(kept.height - 1, x)] = 1;
    }
    for (int y = 0; y < kept.height; ++y) {
        touches[labels_.at<int>(y, 0)] = 1;
        touches[labels_.at<int>(y, kept.width - 1)] = 1;
    }
    touches[0] = 0; // the background label: not dark
    border_.create(dark_.size(), CV_8U);
    border_.setTo(0);
    for (int y = 0; y < kept.height; ++y) {
        const int* label = labels_.ptr<int>(y);
        uchar* out = border_.ptr<uchar>(y + top) + left;
        for (int x = 0; x < kept.width; ++x)
            if (touches[label[x]])
                out[x] = 255, anyBorder_ = true;
    }
    // A ring one small pixel wide around those areas (value 127) is looked
    // at pixel by pixel later: where a dark wedge tapers to less than a
    // small pixel, the small copy no longer sees it as dark.
    cv::dilate(border_, ring_, cv::Mat());
    cv::addWeighted(border_, 0.5, ring_, 0.5, 0, border_);
}

void BlackEdge::mark(const cv::Mat& bgr, const cv::Rect2d& area) {
    CV_Assert(bgr.type() == CV_8UC3);
    anyMarked_ = darkLimit_ > 0 && !bgr.empty();
    marked_.release(); // scaled_ alone owns its storage again, to be reused
    if (!anyMarked_)
        return;

    // The border areas at the picture's scale: whole small pixels resized,
    // then cut to the picture to the nearest picture pixel.
    const cv::Rect2d inSmall(area.x * border_.cols, area.y * border_.rows,
                             area.width * border_.cols, area.height * border_.rows);
    const double fx = bgr.cols / inSmall.width, fy = bgr.rows / inSmall.height;
    const cv::Point from(int(std::floor(inSmall.x)), int(std::floor(inSmall.y)));
    const cv::Point to(int(std::ceil(inSmall.br().x)), int(std::ceil(inSmall.br().y)));
    const cv::Rect cover = cv::Rect(from, to) & cv::Rect(0, 0, border_.cols, border_.rows);
    const cv::Point offset(int(std::lround((inSmall.x - cover.x) * fx)),
                           int(std::lround((inSmall.y - cover.y) * fy)));
    const cv::Size scaled(std::max(int(std::lround(cover.width * fx)), offset.x + bgr.cols),
                          std::max(int(std::lround(cover.height * fy)), offset.y + bgr.rows));
    fitImage(scaled_, scaled, CV_8U);
    if (anyBorder_)
        cv::resize(border_(cover), scaled_, scaled, 0, 0, cv::INTER_LINEAR);
    else
        scaled_.setTo(0);
    marked_ = scaled_(cv::Rect(offset, bgr.size()));

    // Full-scale pixels are noisier than the small copy's, hence some allowance.
    const int limit = std::min(255, darkLimit_ + darkLimit_ / 6);
    if (anyBorder_) {
        // Deep inside a dark area everything goes; around its rim only what
        // is dark at full scale, so the page's own edge stays sharp.
        cv::parallel_for_(cv::Range(0, bgr.rows), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                uchar* inside = marked_.ptr<uchar>(y);
                const uchar* p = bgr.ptr<uchar>(y);
                for (int x = 0; x < bgr.cols; ++x, p += 3) {
                    if (inside[x] == 0 || inside[x] == 255)
                        continue;
                    const int gray = (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
                    inside[x] = gray < limit ? 255 : 0;
                }
            }
        });
    }

    // Where the trim cut through a dark wedge beside a tilted page, the
    // wedge's thin end is too thin for the small copy: along the sides that
    // were trimmed, what is dark and reaches the side at full scale goes too.
    // Sides cut by a manual frame run through the page and are left alone.
    constexpr double same = 1e-9;
    const int across = std::max(2, int(std::ceil(2 * std::max(fx, fy))));
    const int wide = std::min(across, bgr.cols), high = std::min(across, bgr.rows);
    if (std::abs(area.y - kept_.y) < same)
        markReaching(bgr, {0, 0, bgr.cols, high}, limit, true, false);
    if (std::abs(area.br().y - kept_.br().y) < same)
        markReaching(bgr, {0, bgr.rows - high, bgr.cols, high}, limit, true, true);
    if (std::abs(area.x - kept_.x) < same)
        markReaching(bgr, {0, 0, wide, bgr.rows}, limit, false, false);
    if (std::abs(area.br().x - kept_.br().x) < same)
        markReaching(bgr, {bgr.cols - wide, 0, wide, bgr.rows}, limit, false, true);
}

void BlackEdge::markReaching(const cv::Mat& bgr, const cv::Rect& strip, int limit, bool alongRows,
                             bool farSide) {
    cv::cvtColor(bgr(strip), stripDark_, cv::COLOR_BGR2GRAY);
    cv::compare(stripDark_, limit, stripDark_, cv::CMP_LT);
    const int count = cv::connectedComponents(stripDark_, labels_, 8, CV_32S);
    std::vector<uchar> reaches(count, 0);
    if (alongRows) {
        const int* edge = labels_.ptr<int>(farSide ? strip.height - 1 : 0);
        for (int x = 0; x < strip.width; ++x)
            reaches[edge[x]] = 1;
    } else {
        for (int y = 0; y < strip.height; ++y)
            reaches[labels_.at<int>(y, farSide ? strip.width - 1 : 0)] = 1;
    }
    reaches[0] = 0;
    cv::Mat marked = marked_(strip);
    for (int y = 0; y < strip.height; ++y) {
        const int* label = labels_.ptr<int>(y);
        uchar* out = marked.ptr<uchar>(y);
        for (int x = 0; x < strip.width; ++x)
            if (reaches[label[x]])
                out[x] = 255;
    }
}

void BlackEdge::whitenMarked(cv::Mat& bgr) const {
    if (anyMarked_) {
        CV_Assert(bgr.size() == marked_.size());
        bgr.setTo(cv::Scalar::all(255), marked_);
    }
}

} // namespace pixolancer
