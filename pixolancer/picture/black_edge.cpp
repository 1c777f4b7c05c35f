#include "black_edge.h"

#include "image_storage.h"
#include "paper_brightness.h"

#include <algorithm>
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
    if (bottom - top <= 1 || right - left <= 1)
        return;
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
}

void BlackEdge::mark(const cv::Mat& bgr, const cv::Rect2d& area) {
    CV_Assert(bgr.type() == CV_8UC3);
    anyMarked_ = anyBorder_ && !bgr.empty();
    if (!anyMarked_)
        return;

    // Small-copy coordinates of each picture pixel's centre.
    const double sx = area.width * border_.cols / bgr.cols;
    const double sy = area.height * border_.rows / bgr.rows;
    const cv::Matx23d toSmall(sx, 0, area.x * border_.cols + 0.5 * sx - 0.5, //
                              0, sy, area.y * border_.rows + 0.5 * sy - 0.5);
    fitImage(marked_, bgr.size(), CV_8U);
    cv::warpAffine(border_, marked_, toSmall, bgr.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);

    // Deep inside a dark area everything goes; along its rim only what is
    // dark at full scale, so the page's own edge stays sharp. Full-scale
    // pixels are noisier than the small copy's, hence some allowance.
    const int limit = std::min(255, darkLimit_ + darkLimit_ / 6);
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

void BlackEdge::whitenMarked(cv::Mat& bgr) const {
    if (anyMarked_) {
        CV_Assert(bgr.size() == marked_.size());
        bgr.setTo(cv::Scalar::all(255), marked_);
    }
}

} // namespace pixolancer
