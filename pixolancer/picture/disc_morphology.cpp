#include "disc_morphology.h"

#include "image_storage.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

void discMorphology(bool erode, const cv::Mat& from, const cv::Mat& disc, DiscStorage& storage,
                    cv::Mat& to) {
    CV_Assert(from.type() == CV_8U && disc.rows % 2 == 1 && disc.cols % 2 == 1);
    cv::Mat& padded = storage.padded;
    std::vector<cv::Mat>& runs = storage.runs;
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
    // A view's neighbours are not the picture's: the border is the constant alone.
    cv::copyMakeBorder(from, padded, r, r, r, r, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
                       erode ? 255 : 0);
    runs.resize(std::max(runs.size(), chain.size()));
    for (size_t k = 1; k < chain.size(); ++k)
        fitImage(runs[k], size, CV_8U);
    // The narrowest runs are single pixels: the padded picture itself, which
    // runs[0] does not share, or the next call could not reuse its storage.
    const auto run = [&](size_t k) -> const cv::Mat& { return k == 0 ? padded : runs[k]; };
    const int w = size.width;
    const double bands = 2.0 * cv::getNumThreads();
    // Rows are independent along the way, and so are output rows after it.
    cv::parallel_for_(
        cv::Range(0, size.height),
        [&](const cv::Range& rows) {
            for (size_t k = 1; k < chain.size(); ++k) {
                const cv::Mat last = run(k - 1).rowRange(rows.start, rows.end);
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
                    const cv::Mat extremes = run(size_t(atWidth[size_t(halfWidths[size_t(i)])]))
                                                 .rowRange(y + i, y + i + n)
                                                 .colRange(r, r + from.cols);
                    if (i == 0)
                        extremes.copyTo(out);
                    else
                        extreme(out, extremes, out);
                }
            }
        },
        bands);
}

} // namespace pixolancer
