// A camera without hardware: films a VirtualPicture at 20 frames a second on
// a thread of its own. Used where no camera is plugged in, and by tests.
#pragma once

#include "devices/capture_device.h"
#include "devices/virtual/camera_look.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pixolancer {

// What a virtual camera films. Called from the streaming thread and from
// grabFullFrame's caller at once: implementations are thread-safe.
class VirtualPicture {
public:
    virtual ~VirtualPicture() = default;
    // Frame number `tick` at `size` into `bgr`, reusing its storage.
    virtual void draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) = 0;
    // Does ahead of time what draw() at `size` would do the first time.
    virtual void prepare(cv::Size /*size*/) {}
};

class VirtualCamera final : public CaptureDevice {
public:
    static constexpr std::chrono::milliseconds kFramePeriod{50};

    VirtualCamera(std::string name, bool stillPin, std::vector<Resolution> resolutions,
                  std::unique_ptr<VirtualPicture> picture);
    ~VirtualCamera() override;

    std::string name() const override { return name_; }
    bool hasStillPin() const override { return stillPin_; }
    std::vector<Resolution> previewResolutions() const override { return resolutions_; }
    std::vector<Resolution> stillResolutions() const override { return resolutions_; }

    bool start(Resolution resolution, cv::Size previewSize, FrameSink* sink) override;
    void stop() override;
    bool grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds timeout) override;

    void focus() override;
    std::vector<CameraControl> controls() override { return look_.controls(); }
    bool setControl(std::uint32_t id, int value) override { return look_.set(id, value); }

private:
    void stream(cv::Size preview, FrameSink* sink);
    void film(cv::Size preview, FrameSink* sink);
    std::uint64_t tickAt(CameraLook::Clock::time_point now) const;

    const std::string name_;
    const bool stillPin_;
    const std::vector<Resolution> resolutions_;
    const std::unique_ptr<VirtualPicture> picture_;
    CameraLook look_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread preparer_; // makes the full-size picture ahead of the first photograph
    Resolution resolution_;
    CameraLook::Clock::time_point started_{};

    std::mutex grabMutex_;
    cv::Mat grabScratch_;
};

// The preview size for `resolution`: its proportions, inside `box`, never
// larger than the resolution itself.
cv::Size previewSizeWithin(Resolution resolution, cv::Size box);

} // namespace pixolancer
