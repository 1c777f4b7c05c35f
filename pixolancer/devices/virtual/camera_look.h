// The virtual cameras' own controls (brightness, contrast, monochrome, white
// balance) and their focus sweep, applied to every frame they deliver.
#pragma once

#include "devices/capture_device.h"

#include <chrono>
#include <mutex>
#include <opencv2/core.hpp>

namespace pixolancer {

class CameraLook {
public:
    using Clock = std::chrono::steady_clock;

    CameraLook();

    std::vector<CameraControl> controls() const;
    bool set(std::uint32_t id, int value);

    // The picture blurs, then settles to sharp over about a second.
    void startFocus(Clock::time_point now);

    // Applies the controls and the focus state at `now`; `scratch` keeps its
    // storage between calls.
    void apply(cv::Mat& bgr, cv::Mat& scratch, Clock::time_point now) const;

private:
    double blurAt(Clock::time_point now) const;
    void rebuildTable();

    mutable std::mutex mutex_;
    std::vector<CameraControl> controls_;
    cv::Mat table_; // 256 entries, one per channel; empty when neutral
    bool monochrome_ = false;
    Clock::time_point focusStart_{};
    bool focusing_ = false;
};

} // namespace pixolancer
