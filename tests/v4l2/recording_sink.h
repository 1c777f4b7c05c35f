// A frame sink that notes what reaches it, for tests to wait on and inspect.
#pragma once

#include "devices/capture_device.h"
#include "test_frames.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ombra_test {

// The capture side calls in while the test's thread waits or reads. mutex_ guards all the state,
// and each incoming call wakes the waiters so that they check their condition again.
class RecordingSink final : public pixolancer::FrameSink {
public:
    // Size and colors are kept instead of pixels, so nothing here refers to the frame's memory
    // once previewFrame returns.
    struct Shown {
        cv::Size size;
        Quadrants colors;
    };

    void previewFrame(const cv::Mat& bgr) override {
        std::lock_guard lock(mutex_);
        shown_.push_back({bgr.size(), quadrantColors(bgr)});
        // Adds 1 once markStopped() has run, 0 before.
        callsAfterStop_ += stopped_;
        changed_.notify_all();
    }
    void deviceLost() override {
        std::lock_guard lock(mutex_);
        ++losses_;
        callsAfterStop_ += stopped_;
        changed_.notify_all();
    }

    // The device's stop() has returned: no call may come any more.
    void markStopped() {
        // To be called after the device's stop() has returned; any earlier, a last rightful frame
        // would count as late.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Counts from the sink's creation, so it returns at once when enough frames are already there;
    // false means the limit passed.
    bool waitForFrames(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return shown_.size() >= count; });
    }
    bool waitForLoss(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return losses_ > 0; });
    }
    std::vector<Shown> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    int losses() const {
        std::lock_guard lock(mutex_);
        return losses_;
    }
    int callsAfterStop() const {
        std::lock_guard lock(mutex_);
        return callsAfterStop_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Shown> shown_;
    int losses_ = 0;
    int callsAfterStop_ = 0;
    bool stopped_ = false;
};

} // namespace ombra_test
