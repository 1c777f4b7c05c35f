// The newest frame of a stream, as the camera sent it (compressed MJPEG bytes
// or raw pixels), kept so that the full-size conversion happens only when a
// photograph is taken.
#pragma once

#include "frame_conversion.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pixolancer {

class NewestFrame {
public:
    using Clock = std::chrono::steady_clock;

    struct Frame {
        std::vector<std::uint8_t> bytes; // storage kept between frames
        FrameLayout layout;
        Clock::time_point received;
        bool present = false;
    };

    // A new stream begins: earlier frames are forgotten.
    void begin();
    // Copies a frame in; called by the stream's thread only.
    void store(const std::uint8_t* data, std::size_t size, const FrameLayout& layout);
    // The stream is over: waiting takers give up, later ones fail at once.
    void end();
    // Moves into `out` the newest frame received within the last `timeout`,
    // waiting up to `timeout` for one; false when none comes or the stream ends.
    bool take(std::chrono::milliseconds timeout, Frame& out);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    Frame newest_; // guarded by mutex_
    bool ended_ = true;
    Frame filling_; // the stream thread's own
};

} // namespace pixolancer
