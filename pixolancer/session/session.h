// The capture library's state behind its C interface: the device list, the one
// open camera with its live view and still-shot worker, the picture options,
// the merge queue and the manual crop frame being dragged.
//
// Callable from any thread; what creates or removes widgets (open, close,
// showCameraSettings) from the GUI thread. One lock guards the state and is
// never held while the station is called back, nor while a photograph is
// taken: photographs are developed in the darkroom, whose buffers are made
// ready as soon as a device opens.
#pragma once

#include "devices/capture_device.h"
#include "session/darkroom.h"
#include "session/option_store.h"
#include "session/photo_writer.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pixolancer {

class CameraSettingsWindow;
class FrameSlot;
class LiveView;
class PreviewPipe;
class StillShots;

class Session {
public:
    using DeviceSource = std::function<std::vector<std::unique_ptr<CaptureDevice>>()>;
    using StillCallback = int (*)(const char* path);

    explicit Session(DeviceSource source = enumerateDevices);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Lists the devices anew, unless one is open.
    int deviceCount();
    std::optional<std::string> deviceName(int device); // UTF-8
    std::optional<bool> hasStillPin(int device);
    // Counts the device's still-pin or preview resolutions and remembers them
    // for resolution(); 0 for a device that is not there.
    int resolutionCount(int device, bool still);
    std::optional<Resolution> resolution(int i, bool still) const;

    void setStillCallback(StillCallback callback);

    // Opens `device` at `resolution` (one of its still-pin resolutions when
    // `still`), closing any open one first; the live picture goes into a child
    // of `box` (none when null).
    bool open(int device, Resolution resolution, QWidget* box, bool still);
    // Waits for still shots in flight; no callback runs after it returns.
    bool close();
    bool isOpen() const;

    bool captureFromPreview(const std::string& path);
    // Returns at once; the callback gets the path once the file is written.
    bool captureFromStill(const std::string& path);

    void addMergePicture(std::string path);
    // Merges the queued pictures into `path` (see picture/merge.h) and empties
    // the queue, whatever happens.
    bool mergePictures(const std::string& path, int direction, int gap);

    OptionStore& options() { return options_; }
    // Sets the turn and turns a manual frame with the picture.
    void setRotation(int quarterTurns);

    bool focus();
    bool showCameraSettings();

    // The manual crop frame, dragged in pixels of the preview box.
    bool mouseDown(cv::Point point);
    bool mouseMove(cv::Point point);
    bool mouseUp(cv::Point point);

private:
    struct OpenCamera;
    enum class Drag { Start, Continue, End };

    void enumerateLocked();
    // Device number `device`, listing the devices first if need be; null when there is none.
    CaptureDevice* deviceLocked(int device);
    bool usableLocked() const;
    bool dragLocked(cv::Point point, Drag drag);
    bool setControl(std::uint32_t id, int value);
    // Hands a photograph of the open device to the darkroom, with the
    // options as they are now. Under the lock, so that close() finds it
    // queued and waits for it before the device stops.
    std::future<bool> developLocked(const std::string& path);
    bool takeStill(const std::string& path);
    void reportStill(const std::string& path);

    const DeviceSource source_;
    OptionStore options_;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<CaptureDevice>> devices_;
    bool enumerated_ = false;
    struct Counted {
        std::vector<Resolution> preview;
        std::vector<Resolution> still;
    };
    std::optional<Counted> counted_;
    StillCallback callback_ = nullptr;
    std::unique_ptr<OpenCamera> open_;
    PhotoWriter photos_; // the darkroom's own
    std::vector<std::string> mergeQueue_;
    std::optional<cv::Point2d> dragStart_;
    Darkroom darkroom_; // last: its thread ends before the rest goes
};

} // namespace pixolancer
