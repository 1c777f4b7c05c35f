// Candidate sides: the Hough lines of the step edges, with the picture's
// own edges where a page may be cut.
#include "image_storage.h"
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// A checked cloth brings a strong line for every row of checks; its rows are
// told apart only when all of them are looked at, before the strongest few
// are kept.
constexpr int maxCandidatesPerFamily = 100;
// Those rows run in two or three directions only: among the lines of any
// other direction, in steps of 5 degrees, the strongest few are kept too,
// so that a small document's short sides are not crowded out.
constexpr int candidateDirections = 36;
constexpr int minCandidatesPerDirection = 8;
// Hough cells: half a degree by one pixel; an edge point votes for lines
// within three degrees of its own direction.
constexpr int angleBins = 360;
constexpr int angleSpread = 6;
// Stripes of rows whose edge points are binned side by side: a few for each
// thread, so that a stripe full of a cloth's checks does not hold up the rest.
constexpr int edgeStripes = 16;

} // namespace

void PageDetector::collectLines(const std::array<bool, 4>& pictureEdges, int voteDivisor) {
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
    // Stripes of rows are binned side by side, each into its own list, and
    // the lists are placed in the stripes' order: the points of a bin keep
    // the order of one pass over the rows. Each stripe counts its points per
    // bin, and places them side by side with the others once every stripe's
    // share of each bin is known.
    const int stripes = std::min(edges_.rows, edgeStripes);
    stripeBins_.resize(size_t(stripes));
    stripeBinStarts_.assign(size_t(stripes) * angleBins, 0);
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            std::vector<EdgeBin>& found = stripeBins_[size_t(s)];
            found.clear();
            int* counts = stripeBinStarts_.data() + size_t(s) * angleBins;
            for (int y = s * edges_.rows / stripes; y < (s + 1) * edges_.rows / stripes; ++y) {
                const uchar* edge = edges_.ptr<uchar>(y);
                const short* gx = gradX_.ptr<short>(y);
                const short* gy = gradY_.ptr<short>(y);
                for (int x = 0; x < edges_.cols; ++x) {
                    if (!edge[x])
                        continue;
                    // Degrees from 0 to 360, good to a fraction of a bin.
                    const float angle = cv::fastAtan2(gy[x], gx[x]);
                    // Rounded half away from zero as std::lround does, without its call:
                    // the sum is exact in double.
                    const int bin = cvFloor(double(angle * (angleBins / 180.0f)) + 0.5) % angleBins;
                    found.push_back({{x, y}, bin});
                    ++counts[bin];
                }
            }
        }
    });
    std::array<int, angleBins + 1> binStarts;
    int placed = 0;
    for (size_t b = 0; b < angleBins; ++b) {
        binStarts[b] = placed;
        for (size_t s = 0; s < size_t(stripes); ++s) {
            int& start = stripeBinStarts_[s * angleBins + b];
            const int count = start;
            start = placed;
            placed += count;
        }
    }
    binStarts[angleBins] = placed;
    edgesByBin_.resize(size_t(placed));
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            int* next = stripeBinStarts_.data() + size_t(s) * angleBins;
            for (const EdgeBin& e : stripeBins_[size_t(s)])
                edgesByBin_[size_t(next[e.bin]++)] = e.at;
        }
    });

    const int reach = int(std::ceil(std::hypot(gray_.cols, gray_.rows)));
    fitImage(votes_, {2 * reach + 1, angleBins}, CV_16U);
    cv::parallel_for_(cv::Range(0, angleBins), [&](const cv::Range& bins) {
        for (int b = bins.start; b < bins.end; ++b) {
            ushort* row = votes_.ptr<ushort>(b);
            std::fill(row, row + votes_.cols, ushort(0));
            const cv::Point2f direction = directions[size_t(b)];
            const cv::v_float32x4 alongX = cv::v_setall_f32(direction.x);
            const cv::v_float32x4 alongY = cv::v_setall_f32(direction.y);
            const cv::v_int32x4 offset = cv::v_setall_s32(reach);
            for (int k = -angleSpread; k <= angleSpread; ++k) {
                // The bins around it, wrapping round at 180 degrees.
                const size_t from = size_t((b + k + angleBins) % angleBins);
                int i = binStarts[from];
                // Four points' distances at a time, rounded as cvRound does.
                for (; i + 4 <= binStarts[from + 1]; i += 4) {
                    cv::v_int32x4 xs, ys;
                    cv::v_load_deinterleave(&edgesByBin_[size_t(i)].x, xs, ys);
                    int cells[4];
                    cv::v_store(cells, cv::v_round(cv::v_cvt_f32(xs) * alongX +
                                                   cv::v_cvt_f32(ys) * alongY) +
                                           offset);
                    for (const int cell : cells)
                        ++row[cell];
                }
                for (; i < binStarts[from + 1]; ++i) {
                    const cv::Point p = edgesByBin_[size_t(i)];
                    ++row[cvRound(p.x * direction.x + p.y * direction.y) + reach];
                }
            }
        }
    });

    const int threshold = std::max(12, std::min(gray_.cols, gray_.rows) / voteDivisor);
    // Each bin's peaks are found side by side, then taken in the bins' order.
    binPeaks_.resize(size_t(votes_.rows));
    cv::parallel_for_(cv::Range(0, votes_.rows), [&](const cv::Range& bins) {
        for (int b = bins.start; b < bins.end; ++b) {
            std::vector<Peak>& found = binPeaks_[size_t(b)];
            found.clear();
            const ushort* row = votes_.ptr<ushort>(b);
            const cv::v_uint16x8 fewVotes = cv::v_setall_u16(ushort(threshold));
            for (int r = 0; r < votes_.cols; ++r) {
                // Most cells have too few votes: eight are passed over at a time.
                if (r % 8 == 0 && r + 8 <= votes_.cols &&
                    cv::v_check_all(cv::v_load(row + r) < fewVotes)) {
                    r += 7;
                    continue;
                }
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

} // namespace pixolancer
