#include "devices/v4l2/live_pace.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace pixolancer;
using namespace std::chrono_literals;

namespace {

struct SteadyCamera {
    const char* title;
    int framesPerSecond;
    LivePace::Duration decodeCost;
    double shownPerSecond; // once settled
};

// Frames arriving evenly, each costing `cost` when taken; counts those taken
// in the last five of ten seconds.
int takenInLastFiveSeconds(int framesPerSecond, LivePace::Duration cost) {
    LivePace pace;
    const LivePace::Clock::time_point start{std::chrono::hours(1)};
    const auto period = LivePace::Duration(1s) / framesPerSecond;
    int taken = 0;
    for (int i = 0; i < 10 * framesPerSecond; ++i) {
        const auto arrival = start + i * period + (i % 3) * 1ms; // a little jitter
        if (!pace.due(arrival))
            continue;
        pace.taken(arrival, cost);
        if (i >= 5 * framesPerSecond)
            ++taken;
    }
    return taken;
}

class LivePaceSteady : public ::testing::TestWithParam<SteadyCamera> {};

} // namespace

TEST_P(LivePaceSteady, ShowsWhatTheShareAllowsAndAtLeastTenFramesASecond) {
    const SteadyCamera& c = GetParam();
    EXPECT_NEAR(takenInLastFiveSeconds(c.framesPerSecond, c.decodeCost) / 5.0, c.shownPerSecond,
                0.6);
}

INSTANTIATE_TEST_SUITE_P(Cameras, LivePaceSteady,
                         ::testing::Values(
                             // Cheap frames: every one, the share is not reached.
                             SteadyCamera{"1080p at 30", 30, 5ms, 30},
                             SteadyCamera{"small at 60", 60, 1ms, 60},
                             // The share decides: 20 % of a core at 10 ms a frame.
                             SteadyCamera{"costly at 30", 30, 10ms, 20},
                             // 13 MP: the share would allow fewer than ten; two of three frames.
                             SteadyCamera{"13 MP at 15", 15, 23ms, 10},
                             SteadyCamera{"slower machine", 15, 60ms, 10}),
                         [](const auto& info) { return caseName(info.param.title); });

TEST(LivePace, FirstFramesInQuickSuccessionAllPass) {
    LivePace pace;
    const LivePace::Clock::time_point start{std::chrono::hours(1)};
    for (int i = 0; i < 6; ++i) {
        const auto arrival = start + i * 1ms;
        ASSERT_TRUE(pace.due(arrival)) << "frame " << i;
        pace.taken(arrival, 3ms);
    }
}

TEST(LivePace, AfterAPauseOnlyAShortBurstPasses) {
    LivePace pace;
    LivePace::Clock::time_point now{std::chrono::hours(1)};
    pace.taken(now, 23ms);
    now += 10s; // the camera stalled
    int burst = 0;
    for (; pace.due(now); now += 1ms) {
        pace.taken(now, 23ms);
        ++burst;
    }
    EXPECT_GE(burst, 1);
    EXPECT_LE(burst, int(LivePace::kCatchUp / LivePace::kLongestInterval) + 1);
}
