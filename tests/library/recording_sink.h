// A frame sink that keeps what reaches it, for tests that drive a device.
#pragma once

#include "devices/capture_device.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class RecordingSink final : public pixolancer::FrameSink {
public:
    void previewFrame(const cv::Mat& bgr) override {
        std::lock_guard lock(mutex_);
        ++frames_;
        bgr.copyTo(last_);
        arrived_.notify_all();
    }
    void deviceLost() override {
        std::lock_guard lock(mutex_);
        ++losses_;
        arrived_.notify_all();
    }

    // Waits until `count` frames in all have come; false if they do not within a while.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= count; });
    }
    bool waitForLoss() {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return losses_ > 0; });
    }
    int frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    cv::Mat last() const {
        std::lock_guard lock(mutex_);
        return last_.clone();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    int frames_ = 0;
    int losses_ = 0;
    cv::Mat last_;
};
