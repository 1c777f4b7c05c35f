// Which frames of a stream the live picture decodes. Decoding a large MJPEG
// frame costs about the same at any scale (most of it is reading the coded
// data), so the live picture is held to a share of one core by passing frames
// over: each frame taken earns the next one a due time, its decoding cost
// divided by the share. It never drops below about ten frames a second,
// whatever that costs, and a few frames in quick succession (a camera's first
// ones) all pass.
#pragma once

#include <chrono>

namespace pixolancer {

class LivePace {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    static constexpr double kShareOfCore = 0.2;
    // Due times at most this far apart: ten frames a second from a camera
    // that sends more, two of every three from one that sends fifteen.
    static constexpr Duration kLongestInterval = std::chrono::milliseconds(100);
    // How far due times may fall behind the frames' arrival: what passes in a
    // burst after a pause.
    static constexpr Duration kCatchUp = std::chrono::milliseconds(300);

    // Whether a frame arriving at `now` is to be decoded and shown; if so,
    // report its cost with taken().
    bool due(Clock::time_point now) const { return now >= next_; }
    // The processor time the frame that arrived at `now` cost.
    void taken(Clock::time_point now, Duration cost);

private:
    Clock::time_point next_{};
    double averageCostNs_ = 0;
};

} // namespace pixolancer
