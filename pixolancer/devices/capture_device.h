// What the library needs of a camera, virtual or real.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

namespace pixolancer {

struct Resolution {
    int width = 0;
    int height = 0;
    bool operator==(const Resolution&) const = default;
};

// A control of the camera's own, as its settings window shows it.
struct CameraControl {
    enum class Kind { Integer, Boolean, Menu, Button };
    std::uint32_t id = 0; // numeric id; names change between drivers
    std::string name;
    Kind kind = Kind::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    std::vector<std::pair<int, std::string>> menuItems; // value, label
};

// Receives the live picture on the device's own thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A BGR frame already scaled near the preview size asked for in start().
    virtual void previewFrame(const cv::Mat& bgr) = 0;
    // The device has gone (unplugged); no frame follows.
    virtual void deviceLost() = 0;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    virtual std::string name() const = 0;
    virtual bool hasStillPin() const = 0;
    virtual std::vector<Resolution> previewResolutions() const = 0;
    virtual std::vector<Resolution> stillResolutions() const = 0;

    // Starts streaming at `resolution`; preview frames reach `sink` scaled to
    // about `previewSize`. False when the device is busy or refuses.
    virtual bool start(Resolution resolution, cv::Size previewSize, FrameSink* sink) = 0;
    // Stops streaming; no call reaches the sink after it returns.
    virtual void stop() = 0;
    // The newest frame at full resolution; false when none comes within `timeout`.
    virtual bool grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds timeout) = 0;
    // Makes the storage grabFullFrame needs now, off the GUI thread, so that
    // the first photograph does not pay for fresh memory.
    virtual void prepareFullFrames() {}

    virtual void focus() {}
    virtual std::vector<CameraControl> controls() { return {}; }
    virtual bool setControl(std::uint32_t /*id*/, int /*value*/) { return false; }
};

// The devices present now: the virtual cameras asked for (see
// virtual_camera_list.h) first, then the real ones.
std::vector<std::unique_ptr<CaptureDevice>> enumerateDevices();

} // namespace pixolancer
