// Running counts, along each candidate side, of the places where it
// separates a brighter area from a darker one.
#include "page_detector.h"
#include "page_detector_levels.h"
#include "page_geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>

namespace pixolancer {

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
    // With near steps, for print that comes within the reach of a small
    // document's border (a receipt's, a card's), the paper's side is looked
    // at half as near too, the desk's still as near and as far: a ridge is
    // still no step.
    cv::Point2f looks[across][4], nearLooks[across][2];
    for (int k = 0; k < across; ++k) {
        const cv::Point2f q = float(k - lineSlack) * line.normal;
        looks[k][0] = q + step;
        looks[k][1] = q + 2 * step;
        looks[k][2] = q - step;
        looks[k][3] = q - 2 * step;
        nearLooks[k][0] = q + 0.5f * step;
        nearLooks[k][1] = q - 0.5f * step;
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
    // Four places inside at a time: each look is found for all four
    // together, and their steps are told apart side by side.
    constexpr int together = 4;
    const cv::v_int32x4 least = cv::v_setall_s32(step_);
    const auto lookAt = [&](const cv::v_float32x4& xs, const cv::v_float32x4& ys,
                            cv::Point2f look) {
        int offsets[together];
        cv::v_store(offsets, cv::v_round(ys + cv::v_setall_f32(look.y)) * rowStep +
                                 cv::v_round(xs + cv::v_setall_f32(look.x)));
        return cv::v_int32x4(gray_.data[offsets[0]], gray_.data[offsets[1]], gray_.data[offsets[2]],
                             gray_.data[offsets[3]]);
    };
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
        cv::Point2f places[together] = {p};
        bool allSafe = !clamp && t + together - 1 <= last;
        for (int j = 1; j < together && allSafe; ++j) {
            places[j] = line.origin + float(t + j) * line.along;
            allSafe = safe.contains(places[j]);
        }
        if (allSafe) {
            const cv::v_float32x4 xs(places[0].x, places[1].x, places[2].x, places[3].x);
            const cv::v_float32x4 ys(places[0].y, places[1].y, places[2].y, places[3].y);
            cv::v_int32x4 plus = cv::v_setzero_s32(), minus = cv::v_setzero_s32();
            for (int k = 0; k < across; ++k) {
                const cv::v_int32x4 nearPlus = lookAt(xs, ys, looks[k][0]);
                const cv::v_int32x4 farPlus = lookAt(xs, ys, looks[k][1]);
                const cv::v_int32x4 nearMinus = lookAt(xs, ys, looks[k][2]);
                const cv::v_int32x4 farMinus = lookAt(xs, ys, looks[k][3]);
                const cv::v_int32x4 plusSide = cv::v_max(nearPlus, farPlus);
                const cv::v_int32x4 minusSide = cv::v_max(nearMinus, farMinus);
                plus |= cv::v_min(nearPlus, farPlus) - minusSide >= least;
                minus |= cv::v_min(nearMinus, farMinus) - plusSide >= least;
                if (nearSteps_) {
                    const cv::v_int32x4 halfPlus = lookAt(xs, ys, nearLooks[k][0]);
                    const cv::v_int32x4 halfMinus = lookAt(xs, ys, nearLooks[k][1]);
                    plus |= halfPlus - cv::v_max(halfMinus, minusSide) >= least;
                    minus |= halfMinus - cv::v_max(halfPlus, plusSide) >= least;
                }
            }
            int pluses[together], minuses[together];
            cv::v_store(pluses, plus);
            cv::v_store(minuses, minus);
            for (int j = 0; j < together; ++j) {
                plusSum[line.count + 1] = plusSum[line.count] + (pluses[j] != 0);
                minusSum[line.count + 1] = minusSum[line.count] + (minuses[j] != 0);
                ++line.count;
            }
            t += together - 1;
            continue;
        }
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
            if (nearSteps_ && !(plus && minus)) {
                const int nearPlus = clamped(p + nearLooks[k][0]);
                const int nearMinus = clamped(p + nearLooks[k][1]);
                plus = plus || nearPlus - std::max({nearMinus, v[2], v[3]}) >= step_;
                minus = minus || nearMinus - std::max({nearPlus, v[0], v[1]}) >= step_;
            }
        }
        plusSum[line.count + 1] = plusSum[line.count] + plus;
        minusSum[line.count + 1] = minusSum[line.count] + minus;
        ++line.count;
    }
}

PageDetector::BorderRun PageDetector::borderRun(const PageLine& line) const {
    // A gap costs this much more than a step earns: a run crosses a hand's or
    // a pale check's gap only between longer stretches of border.
    constexpr double gapCost = 1.5;
    const int* plus = plusSums_.data() + line.offset;
    const int* minus = minusSums_.data() + line.offset;
    const bool towardsPlus = plus[line.count] >= minus[line.count];
    const int* sums = towardsPlus ? plus : minus;
    double gain = 0, best = 0;
    int start = 0, from = 0, to = -1;
    for (int k = 0; k < line.count; ++k) {
        gain += sums[k + 1] > sums[k] ? 1 : -gapCost;
        if (gain <= 0) {
            gain = 0;
            start = k + 1;
        } else if (gain > best) {
            best = gain;
            from = start;
            to = k;
        }
    }
    const cv::Point2f p0 = line.origin + float(line.first) * line.along;
    return {p0 + float(from) * line.along, p0 + float(to) * line.along,
            towardsPlus ? line.normal : -line.normal, to >= from ? sums[to + 1] - sums[from] : 0};
}

} // namespace pixolancer
