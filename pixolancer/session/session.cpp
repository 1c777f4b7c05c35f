/*
 * Ties one open camera to the threads that serve it: preview frames run through the pipe into the
 * slot that the live view shows, and photographs run as jobs on the darkroom's thread. A capture
 * holds the lock while it queues its job and waits for the result without it; a still shot first
 * passes through its own worker, which comes back in through takeStill() and reportStill().
 * Methods whose names end in Locked expect the caller to hold mutex_, which is not recursive.
 * Closing has a fixed order: refuse new work, finish the still shots, settle the darkroom, stop
 * the device, remove the widgets.
 */
#include "session.h"

#include "picture/merge.h"
#include "session/manual_frame.h"
#include "session/preview_pipe.h"
#include "session/still_shots.h"
#include "view/camera_settings_window.h"
#include "view/frame_slot.h"
#include "view/letterbox.h"
#include "view/live_view.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace pixolancer {

namespace {

// Preview size asked of a device opened without a box, or with one not laid
// out yet.
const cv::Size kPreviewWithoutBox{640, 480};
constexpr int kSmallestBox = 64;

// A box under 64 pixels either way counts as not laid out: 63 x 400 gives 640 x 480, while 64 x 64
// is used as it is.
cv::Size previewSizeFor(const QWidget* box) {
    if (!box || box->width() < kSmallestBox || box->height() < kSmallestBox)
        return kPreviewWithoutBox;
    return {box->width(), box->height()};
}

// Widgets go on the GUI thread: at once when this is it, else soon.
void removeWidget(QWidget* widget) {
    // Null is normal here: the QPointers these come from clear themselves when the owner has
    // already destroyed the widget.
    if (!widget || !QCoreApplication::instance())
        return;
    if (widget->thread() == QThread::currentThread())
        delete widget;
    else
        widget->deleteLater();
}

// Returns a copy, so the caller keeps no reference into a list that may be replaced once the lock
// is released.
template <typename T> std::optional<T> at(const std::vector<T>& items, int i) {
    if (i < 0 || static_cast<size_t>(i) >= items.size())
        return std::nullopt;
    return items[static_cast<size_t>(i)];
}

} // namespace

// Everything that lives as long as one opened device. Members go in reverse order, so the still
// worker's thread has ended before the pipe and the slot are destroyed.
struct Session::OpenCamera {
    // Borrowed from devices_, which must not be replaced while this is in use.
    CaptureDevice* device = nullptr;
    std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
    std::unique_ptr<PreviewPipe> pipe;
    std::unique_ptr<StillShots> stills;
    QPointer<LiveView> view;
    QPointer<CameraSettingsWindow> settings;
    // Set by close() and never cleared. New requests are then refused, but still shots already
    // promised go through.
    bool closing = false;
    // Tells the darkroom's preparation for this device to stop early: the
    // device closes, or a photograph waits behind it.
    std::shared_ptr<std::atomic<bool>> calledOff = std::make_shared<std::atomic<bool>>(false);
};

Session::Session(DeviceSource source) : source_(std::move(source)) {}

Session::~Session() {
    close();
}

// --- Devices ----------------------------------------------------------------

void Session::enumerateLocked() {
    // Replacing the list destroys the former device objects, so this must not run while a camera
    // is open.
    devices_ = source_();
    enumerated_ = true;
    counted_.reset(); // numbers may now name other devices
}

int Session::deviceCount() {
    std::lock_guard lock(mutex_);
    // With a camera open, the list from before is counted as it stands, because open_->device
    // points into it.
    if (!open_)
        enumerateLocked();
    return static_cast<int>(devices_.size());
}

CaptureDevice* Session::deviceLocked(int device) {
    if (!enumerated_)
        enumerateLocked();
    if (device < 0 || static_cast<size_t>(device) >= devices_.size())
        return nullptr;
    return devices_[static_cast<size_t>(device)].get();
}

std::optional<std::string> Session::deviceName(int device) {
    std::lock_guard lock(mutex_);
    const CaptureDevice* found = deviceLocked(device);
    return found ? std::optional(found->name()) : std::nullopt;
}

std::optional<bool> Session::hasStillPin(int device) {
    std::lock_guard lock(mutex_);
    const CaptureDevice* found = deviceLocked(device);
    return found ? std::optional(found->hasStillPin()) : std::nullopt;
}

int Session::resolutionCount(int device, bool still) {
    std::lock_guard lock(mutex_);
    const CaptureDevice* found = deviceLocked(device);
    if (!found)
        return 0;
    // Both lists are kept whichever was asked for. After resolutionCount(1, true), resolution(0,
    // false) gives the first preview resolution of device 1.
    counted_ = Counted{found->previewResolutions(), found->stillResolutions()};
    return static_cast<int>(still ? counted_->still.size() : counted_->preview.size());
}

std::optional<Resolution> Session::resolution(int i, bool still) const {
    std::lock_guard lock(mutex_);
    if (!counted_)
        return std::nullopt;
    return at(still ? counted_->still : counted_->preview, i);
}

void Session::setStillCallback(StillCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
}

// --- Opening and closing ----------------------------------------------------

bool Session::open(int device, Resolution resolution, QWidget* box, bool still) {
    // Checked before anything is closed, so a refused call leaves the open camera running. Qt
    // needs a child widget to be created on its parent's thread.
    if (box && box->thread() != QThread::currentThread())
        return false;
    // close() takes the lock itself and so must come before it is taken here. It refuses on the
    // still worker's thread, so a still callback cannot open another device.
    if (isOpen() && !close())
        return false;

    std::lock_guard lock(mutex_);
    if (open_)
        return false; // another thread opened one meanwhile
    CaptureDevice* camera = deviceLocked(device);
    if (!camera)
        return false;
    // The resolution must match an offered one exactly; no nearest one is chosen.
    const auto offered = still ? camera->stillResolutions() : camera->previewResolutions();
    if (std::find(offered.begin(), offered.end(), resolution) == offered.end())
        return false;

    // Stays local until the camera runs, so a failure leaves nothing half open in open_. The
    // camera open before is closed by then all the same.
    auto opened = std::make_unique<OpenCamera>();
    opened->device = camera;
    opened->pipe = std::make_unique<PreviewPipe>(options_, opened->slot);
    opened->stills =
        std::make_unique<StillShots>([this](const std::string& path) { return takeStill(path); },
                                     [this](const std::string& path) { reportStill(path); });
    if (box)
        opened->view = new LiveView(box, opened->slot); // owned by the box
    // The camera starts last, and a start that fails or throws is undone
    // whole: no stream may go on writing into the pipe that goes with `opened`.
    bool started = false;
    try {
        started = camera->start(resolution, previewSizeFor(box), opened->pipe.get());
    } catch (...) {
        camera->stop();
        removeWidget(opened->view.data());
        throw;
    }
    if (!started) {
        removeWidget(opened->view.data());
        return false;
    }
    // The buffers of the first shot are made now, while the camera starts,
    // rather than during the shot.
    darkroom_.submit([this, camera, size = cv::Size(resolution.width, resolution.height),
                      options = options_.snapshot(), calledOff = opened->calledOff] {
        // The job shares ownership of the flag, so it can read it whatever becomes of the
        // OpenCamera. A flag raised while the job was still queued skips the device's part of the
        // preparation.
        if (!*calledOff)
            camera->prepareFullFrames();
        photos_.prepare(size, options, *calledOff);
        return true;
    });
    open_ = std::move(opened);
    dragStart_.reset();
    return true;
}

bool Session::close() {
    StillShots* stills = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Fails when nothing is open, when another call is already closing, or inside a still
        // callback, where the worker would have to wait for itself.
        if (!open_ || open_->closing || open_->stills->onWorkerThread())
            return false;
        open_->closing = true;
        *open_->calledOff = true;
        // Stays valid without the lock: `closing` lets one call through, and only that call takes
        // open_ away.
        stills = open_->stills.get();
    }
    // Without the lock: the shots in flight need it, and so may the station's
    // callback when it calls back in (AddImagePath, MergeImages).
    stills->finish();
    // Shots handed in before closing began still use the device.
    darkroom_.settle();

    // Declared outside the locked block, so the pipe and the slot are destroyed after the lock is
    // released, and after stop() has ended the stream that writes into them.
    std::unique_ptr<OpenCamera> closed;
    {
        std::lock_guard lock(mutex_);
        closed = std::move(open_);
        closed->device->stop();
        dragStart_.reset();
    }
    removeWidget(closed->settings.data());
    removeWidget(closed->view.data());
    return true;
}

bool Session::isOpen() const {
    std::lock_guard lock(mutex_);
    // Still true while close() is waiting for shots.
    return open_ != nullptr;
}

bool Session::usableLocked() const {
    // A lost device stays open until close(), but takes no more requests.
    return open_ && !open_->closing && !open_->pipe->lost();
}

// --- Photographs ------------------------------------------------------------

std::future<bool> Session::developLocked(const std::string& path) {
    // A rehearsal still to come would only delay this shot, which makes
    // whatever is left itself (a caller's request right after launch).
    *open_->calledOff = true;
    // The job uses photos_ without the lock, which is sound because only darkroom jobs touch it
    // and they share one thread.
    return darkroom_.submit([this, device = open_->device, options = options_.snapshot(), path] {
        return photos_.take(*device, options, path);
    });
}

bool Session::captureFromPreview(const std::string& path) {
    std::future<bool> written;
    {
        std::lock_guard lock(mutex_);
        if (!usableLocked())
            return false;
        open_->pipe->photographTaken();
        written = developLocked(path);
    }
    // Blocks the caller until the job is done. The lock is free meanwhile, so other calls and the
    // still worker can go on.
    return written.get();
}

bool Session::captureFromStill(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!usableLocked())
        return false;
    // True means only that the shot was queued. One that fails later shows by its callback not
    // coming.
    return open_->stills->ask(path);
}

// Runs on the still worker's thread, and its result decides whether reportStill() follows. During
// closing open_ is still there, because close() waits in finish() until the worker is done.
bool Session::takeStill(const std::string& path) {
    std::future<bool> written;
    {
        std::lock_guard lock(mutex_);
        // While closing too: the shot was promised.
        if (!open_ || open_->pipe->lost())
            return false;
        open_->pipe->photographTaken();
        written = developLocked(path);
    }
    return written.get();
}

void Session::reportStill(const std::string& path) {
    StillCallback callback = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the callback runs unlocked and may call back into the session, even
        // to set another callback.
        callback = callback_;
    }
    if (callback)
        callback(path.c_str());
}

// --- Merging ----------------------------------------------------------------

void Session::addMergePicture(std::string path) {
    std::lock_guard lock(mutex_);
    mergeQueue_.push_back(std::move(path));
}

bool Session::mergePictures(const std::string& path, int direction, int gap) {
    std::vector<std::string> queued;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole queue in one step: a picture added during the merge waits for the next
        // one, and a failed merge does not bring the old ones back.
        queued.swap(mergeQueue_);
    }
    const PictureOptions options = options_.snapshot();
    return pixolancer::mergePictures(queued, direction, gap, path,
                                     {options.quality, options.dpiX, options.dpiY});
}

// --- Options, focus and settings --------------------------------------------

void Session::setRotation(int quarterTurns) {
    options_.change([quarterTurns](PictureOptions& o) {
        // The frame turns by the difference, so this must come before rotateSteps is overwritten:
        // going from 1 to 3 turns it by 2, going from 3 to 0 by -3.
        if (o.manualFrame)
            o.manualFrame = turnFrame(*o.manualFrame, quarterTurns - o.rotateSteps);
        o.rotateSteps = quarterTurns;
    });
}

bool Session::focus() {
    std::lock_guard lock(mutex_);
    if (!usableLocked())
        return false;
    open_->device->focus();
    return true;
}

bool Session::showCameraSettings() {
    std::lock_guard lock(mutex_);
    if (!usableLocked() || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return false;
    // The window deletes itself when closed and the QPointer then reads null, so the next call
    // builds a new one from freshly read controls.
    if (open_->settings) {
        open_->settings->raise();
        open_->settings->activateWindow();
        return true;
    }
    QWidget* owner = open_->view ? open_->view->window() : nullptr;
    // Owned by the station's window when there is one, else by close().
    open_->settings = new CameraSettingsWindow(
        QString::fromStdString(open_->device->name()), open_->device->controls(),
        [this](std::uint32_t id, int value) { return setControl(id, value); }, owner);
    open_->settings->show();
    return true;
}

bool Session::setControl(std::uint32_t id, int value) {
    std::lock_guard lock(mutex_);
    return usableLocked() && open_->device->setControl(id, value);
}

// --- Manual crop frame ------------------------------------------------------

bool Session::dragLocked(cv::Point point, Drag drag) {
    if (!open_)
        return false;
    // Without both sizes a point in the box cannot be placed on the picture, so the drag is
    // refused.
    const cv::Size box = open_->slot->boxSize();
    const cv::Size picture = open_->slot->pictureSize();
    if (box.empty() || picture.empty())
        return false;
    const cv::Point2d at = boxPointOnPicture(point, picture, box);
    if (drag == Drag::Start) {
        dragStart_ = at;
        return true;
    }
    if (!dragStart_)
        return true; // a movement without a press: nothing being dragged
    // Copied first, since the last movement still needs the start that Drag::End clears.
    const cv::Point2d start = *dragStart_;
    if (drag == Drag::End)
        dragStart_.reset();
    // Runs on every movement, so the frame follows the pointer before release. Under another cut
    // type the drag is tracked but changes nothing, and when frameBetween() gives no frame the
    // former one stays.
    options_.change([&](PictureOptions& o) {
        if (o.cutType != CutType::Manual)
            return;
        if (const auto frame = frameBetween(start, at))
            o.manualFrame = frame;
    });
    return true;
}

bool Session::mouseDown(cv::Point point) {
    std::lock_guard lock(mutex_);
    return dragLocked(point, Drag::Start);
}

bool Session::mouseMove(cv::Point point) {
    std::lock_guard lock(mutex_);
    return dragLocked(point, Drag::Continue);
}

bool Session::mouseUp(cv::Point point) {
    std::lock_guard lock(mutex_);
    return dragLocked(point, Drag::End);
}

} // namespace pixolancer
