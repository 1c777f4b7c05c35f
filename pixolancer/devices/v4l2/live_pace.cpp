#include "live_pace.h"

#include <algorithm>

namespace pixolancer {

namespace {

// Weight of the newest frame in the running cost: a few frames settle it.
constexpr double kNewestWeight = 0.25;

} // namespace

void LivePace::taken(Clock::time_point now, Duration cost) {
    const double costNs = double(cost.count());
    averageCostNs_ =
        averageCostNs_ == 0 ? costNs : averageCostNs_ + kNewestWeight * (costNs - averageCostNs_);
    const Duration interval = std::min(
        kLongestInterval, Duration(static_cast<Duration::rep>(averageCostNs_ / kShareOfCore)));
    // From the due time rather than the arrival, so that frames arriving a
    // little after theirs still get the share.
    next_ = std::max(next_, now - kCatchUp) + interval;
}

} // namespace pixolancer
