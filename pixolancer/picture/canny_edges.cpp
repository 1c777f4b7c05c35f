/*
 * Turns two 16-bit gradient images into a picture of edges, 255 on an edge and 0 elsewhere.
 * Squared magnitudes are worked out first, since thinning compares each pixel with the rows above
 * and below. Stripes of rows are then thinned in parallel into marks, and each stripe spreads its
 * strong edges through its own weaker candidates. A last pass on one thread carries edges across
 * the stripes' seams, and the marks become the output. Both work images have a margin one pixel
 * wide, so neighbours are read without bounds checks.
 */
#include "canny_edges.h"

#include "image_storage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <vector>

namespace pixolancer {

namespace {

// tan(22.5 degrees) in units of 2^-15, as Canny's directions are told apart.
constexpr int tan22Shift = 15;
constexpr int tan22 = 13573;
// Stripes of rows whose maxima are found and joined side by side.
constexpr int stripes = 16;

// The vector code adds these up: 1 for a maximum above the lower threshold and 1 more above the
// upper, so edge must stay candidate + 1 and none 0.
enum : uchar { none = 0, candidate = 1, edge = 2 };

} // namespace

void cannyEdges(const cv::Mat& dx, const cv::Mat& dy, double low, double high,
                CannyStorage& storage, cv::Mat& edges) {
    CV_Assert(dx.type() == CV_16S && dy.type() == CV_16S && dx.size() == dy.size());
    // As cv::Canny takes its thresholds for squared magnitudes.
    const int lowSquared = cvFloor(std::min(32767.0, low) * std::min(32767.0, low));
    // Capped at 32767, the square is 1073676289 and still fits an int.
    const int highSquared = cvFloor(std::min(32767.0, high) * std::min(32767.0, high));
    const int rows = dx.rows, cols = dx.cols;
    cv::Mat& magnitudes = storage.magnitudes;
    cv::Mat& marks = storage.marks;
    fitImage(magnitudes, {cols + 2, rows + 2}, CV_32S);
    fitImage(marks, {cols + 2, rows + 2}, CV_8U);
    magnitudes.row(0).setTo(0);
    magnitudes.row(rows + 1).setTo(0);
    // A margin of none stops the joining at the picture's sides, where nothing else checks for
    // them.
    marks.row(0).setTo(none);
    marks.row(rows + 1).setTo(none);
    const int n = std::min(rows, stripes);
    // Stripes differ by at most a row and none is empty, as n is no more than rows: 100 rows in 16
    // stripes start at 0, 6, 12, 18, 25 and so on.
    const auto stripeStart = [&](int s) { return s * rows / n; };
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
        for (int y = stripeStart(range.start); y < stripeStart(range.end); ++y) {
            const short* gx = dx.ptr<short>(y);
            const short* gy = dy.ptr<short>(y);
            int* m = magnitudes.ptr<int>(y + 1) + 1;
            m[-1] = m[cols] = 0;
            int x = 0;
            for (; x + 8 <= cols; x += 8) {
                cv::v_int16x8 a, b;
                // Interleaving gives gx0, gy0, gx1, gy1 and so on, so the dot product's sums of
                // neighbouring pairs are gx * gx + gy * gy, four to a register.
                cv::v_zip(cv::v_load(gx + x), cv::v_load(gy + x), a, b);
                cv::v_store(m + x, cv::v_dotprod(a, a));
                cv::v_store(m + x + 4, cv::v_dotprod(b, b));
            }
            for (; x < cols; ++x)
                m[x] = int(gx[x]) * gx[x] + int(gy[x]) * gy[x];
        }
    });
    // Each stripe marks its maxima and joins those of its own rows; an edge
    // next to another stripe's rows is joined on from there afterwards.
    // Per stripe, the edges still to join on and those next to other rows;
    // the storage is kept, as fresh memory is slow to come by.
    storage.stacks.resize(std::max(storage.stacks.size(), size_t(n)));
    storage.borders.resize(std::max(storage.borders.size(), size_t(n)));
    const ptrdiff_t step = ptrdiff_t(marks.step);
    // Offsets in bytes to the eight neighbours; they use the image's real row step, which may be
    // wider than its columns.
    const ptrdiff_t around[8] = {-1, 1, -step - 1, -step, -step + 1, step - 1, step, step + 1};
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            const int from = stripeStart(s), to = stripeStart(s + 1);
            std::vector<uchar*>& stack = storage.stacks[size_t(s)];
            stack.clear();
            for (int y = from; y < to; ++y) {
                const int* above = magnitudes.ptr<int>(y) + 1;
                const int* here = magnitudes.ptr<int>(y + 1) + 1;
                const int* below = magnitudes.ptr<int>(y + 2) + 1;
                const short* gx = dx.ptr<short>(y);
                const short* gy = dy.ptr<short>(y);
                uchar* mark = marks.ptr<uchar>(y + 1) + 1;
                mark[-1] = mark[cols] = none;
                int x = 0;
                const cv::v_int32x4 lows = cv::v_setall_s32(lowSquared);
                const cv::v_int32x4 highs = cv::v_setall_s32(highSquared);
                const cv::v_uint16x8 tan = cv::v_setall_u16(ushort(tan22));
                const cv::v_int16x8 zero = cv::v_setzero_s16();
                // Hides the output image of the same name inside this loop: here it is the edge
                // mark in eight lanes.
                const cv::v_int16x8 edges = cv::v_setall_s16(edge);
                // Eight pixels at a time: their gradients as they come, in 16
                // bits, and what is worked out of them in two halves of four.
                for (; x + 8 <= cols; x += 8) {
                    // Where none of the eight reaches the lower threshold (most of a
                    // plain area), none is a maximum that counts.
                    if (cv::v_check_all((cv::v_load(here + x) <= lows) &
                                        (cv::v_load(here + x + 4) <= lows))) {
                        cv::v_store_low(mark + x, cv::v_setzero_u8());
                        continue;
                    }
                    const cv::v_int16x8 sx = cv::v_load(gx + x), sy = cv::v_load(gy + x);
                    // Unsigned lanes hold the magnitude of -32768 too, which a signed 16-bit lane
                    // could not.
                    const cv::v_uint16x8 ax = cv::v_abs(sx), ay = cv::v_abs(sy);
                    // Opposite signs: the direction runs from above right to below left.
                    const cv::v_int16x8 falling = (sx ^ sy) < zero;
                    cv::v_uint32x4 tg22s[2], axs[2], ays[2];
                    cv::v_mul_expand(ax, tan, tg22s[0], tg22s[1]);
                    cv::v_expand(ax, axs[0], axs[1]);
                    cv::v_expand(ay, ays[0], ays[1]);
                    cv::v_int32x4 fallings[2];
                    cv::v_expand(falling, fallings[0], fallings[1]);
                    cv::v_int32x4 kinds[2];
                    for (int h = 0; h < 2; ++h) {
                        const int at = x + 4 * h;
                        const cv::v_int32x4 m = cv::v_load(here + at);
                        const cv::v_int32x4 ax32 = cv::v_reinterpret_as_s32(axs[h]);
                        const cv::v_int32x4 ay32 = cv::v_reinterpret_as_s32(ays[h]) << tan22Shift;
                        const cv::v_int32x4 tg22 = cv::v_reinterpret_as_s32(tg22s[h]);
                        // tan(67.5 degrees) is tan(22.5 degrees) + 2, hence the shift by one more.
                        // With gx = 100 the limits are 1357300 and 7910900: gy = 30 gives 983040,
                        // across; gy = 50 gives 1638400, slanted; gy = 250 gives 8192000, upright.
                        const cv::v_int32x4 tg67 = tg22 + (ax32 << (tan22Shift + 1));
                        const cv::v_int32x4 across = ay32 < tg22;
                        const cv::v_int32x4 upright = ~across & (ay32 > tg67);
                        const cv::v_int32x4 slanted = ~across & ~upright;
                        const cv::v_int32x4 aboveLeft = cv::v_load(above + at - 1);
                        const cv::v_int32x4 aboveRight = cv::v_load(above + at + 1);
                        const cv::v_int32x4 belowLeft = cv::v_load(below + at - 1);
                        const cv::v_int32x4 belowRight = cv::v_load(below + at + 1);
                        // Strict on one side only, so that a tie leaves one pixel: in 5 9 9 5 the
                        // first 9 is kept and the second is not. Slanted directions are strict on
                        // both sides.
                        const cv::v_int32x4 maxAcross =
                            (m > cv::v_load(here + at - 1)) & (m >= cv::v_load(here + at + 1));
                        const cv::v_int32x4 maxUpright =
                            (m > cv::v_load(above + at)) & (m >= cv::v_load(below + at));
                        const cv::v_int32x4 maxSlanted =
                            cv::v_select(fallings[h], (m > aboveRight) & (m > belowLeft),
                                         (m > aboveLeft) & (m > belowRight));
                        const cv::v_int32x4 maximum =
                            (across & maxAcross) | (upright & maxUpright) | (slanted & maxSlanted);
                        // Comparisons give lanes of all ones, cut down here to 1 each. The sum is
                        // right only while low is no greater than high.
                        kinds[h] = (maximum & (m > lows) & cv::v_setall_s32(candidate)) +
                                   (maximum & (m > highs) & cv::v_setall_s32(1));
                    }
                    const cv::v_int16x8 kind = cv::v_pack(kinds[0], kinds[1]);
                    cv::v_pack_u_store(mark + x, kind);
                    // One bit per lane, taken lowest first: edges in lanes 1 and 5 give 34, which
                    // yields 1, then 32, which yields 5.
                    for (unsigned strong = unsigned(cv::v_signmask(kind == edges)); strong;
                         strong &= strong - 1)
                        stack.push_back(mark + x + std::countr_zero(strong));
                }
                // The last columns, fewer than eight, one by one; the rules must stay the same as
                // in the vector code, or edges would change with the picture's width.
                for (; x < cols; ++x) {
                    const int m = here[x];
                    const int ax = std::abs(int(gx[x])), ay = std::abs(int(gy[x])) << tan22Shift;
                    const int tg22 = ax * tan22, tg67 = tg22 + (ax << (tan22Shift + 1));
                    bool maximum;
                    if (ay < tg22)
                        maximum = m > here[x - 1] && m >= here[x + 1];
                    else if (ay > tg67)
                        maximum = m > above[x] && m >= below[x];
                    else {
                        // With opposite signs s is -1, which picks the neighbours above right and
                        // below left.
                        const int s = (gx[x] ^ gy[x]) < 0 ? -1 : 1;
                        maximum = m > above[x - s] && m > below[x + s];
                    }
                    mark[x] = !maximum || m <= lowSquared ? none
                              : m > highSquared           ? edge
                                                          : candidate;
                    if (mark[x] == edge)
                        stack.push_back(mark + x);
                }
            }
            // Edges in the stripe's first and last rows are joined on to the
            // rows beyond afterwards, when those are marked.
            const uchar* const begin = marks.ptr<uchar>(from + 1);
            const uchar* const end = marks.ptr<uchar>(to + 1);
            std::vector<uchar*>& border = storage.borders[size_t(s)];
            border.clear();
            // Starts only once the whole stripe is marked, as a candidate in a row not yet marked
            // would be missed.
            while (!stack.empty()) {
                uchar* p = stack.back();
                stack.pop_back();
                if (p < begin + step || p >= end - step)
                    border.push_back(p);
                for (const ptrdiff_t d : around) {
                    uchar* q = p + d;
                    // Rows beyond the stripe may be being written by another thread, so they are
                    // neither read nor changed here.
                    if (q >= begin && q < end && *q == candidate) {
                        *q = edge;
                        // Marked before it is pushed, so no pixel enters the stack twice.
                        stack.push_back(q);
                    }
                }
            }
        }
    });
    // Empty by now, so it is reused. Only edges in a stripe's first or last row can have
    // neighbours not yet looked at.
    std::vector<uchar*>& stack = storage.stacks[0];
    for (int s = 0; s < n; ++s)
        stack.insert(stack.end(), storage.borders[size_t(s)].begin(),
                     storage.borders[size_t(s)].end());
    while (!stack.empty()) {
        uchar* p = stack.back();
        stack.pop_back();
        // No stripe limits any more: an edge may run on through several stripes.
        for (const ptrdiff_t d : around) {
            uchar* q = p + d;
            if (*q == candidate) {
                *q = edge;
                stack.push_back(q);
            }
        }
    }
    fitImage(edges, dx.size(), CV_8U);
    // Leaves the margin out and turns candidates never joined to an edge into 0.
    cv::compare(marks(cv::Rect(1, 1, cols, rows)), edge, edges, cv::CMP_EQ);
}

} // namespace pixolancer
