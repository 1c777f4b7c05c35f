/*
 * Runs a camera on two threads: one draws, adjusts and delivers preview frames, the other prepares
 * the full-size picture once. Photographs are drawn on the thread that calls grabFullFrame. Frame
 * numbers come from the time since the start, not from a count, so preview and photograph follow
 * the same timeline. The stop flag changes under mutex_, which is released while drawing.
 */
#include "virtual_camera.h"

#include "picture/image_allocator.h"

#include <algorithm>
#include <cmath>

namespace pixolancer {

// The smaller of the two ratios fits both sides: 4000 x 3000 in an 800 x 800 box scales by 0.2 to
// 800 x 600. A side that would round to 0 becomes 1.
cv::Size previewSizeWithin(Resolution resolution, cv::Size box) {
    if (resolution.width <= 0 || resolution.height <= 0)
        return {};
    const double scale = std::min({1.0, static_cast<double>(box.width) / resolution.width,
                                   static_cast<double>(box.height) / resolution.height});
    return {std::max(1, static_cast<int>(std::lround(resolution.width * scale))),
            std::max(1, static_cast<int>(std::lround(resolution.height * scale)))};
}

VirtualCamera::VirtualCamera(std::string name, bool stillPin, std::vector<Resolution> resolutions,
                             std::unique_ptr<VirtualPicture> picture)
    : name_(std::move(name)), stillPin_(stillPin), resolutions_(std::move(resolutions)),
      picture_(std::move(picture)) {}

// Both threads use members of this object, and destroying a joinable std::thread ends the program.
VirtualCamera::~VirtualCamera() {
    stop();
}

bool VirtualCamera::start(Resolution resolution, cv::Size previewSize, FrameSink* sink) {
    if (std::find(resolutions_.begin(), resolutions_.end(), resolution) == resolutions_.end())
        return false;
    useHugePagesForBigPictures();
    std::lock_guard lock(mutex_);
    // Stays joinable after the stream has ended by itself, so a new start needs stop() first.
    if (thread_.joinable())
        return false;
    resolution_ = resolution;
    stopping_ = false;
    // Set before the threads exist, so the stream can read it without the lock.
    started_ = CameraLook::Clock::now();
    const cv::Size full(resolution.width, resolution.height);
    thread_ =
        std::thread(&VirtualCamera::stream, this, previewSizeWithin(resolution, previewSize), sink);
    // The full-size picture is made beside the live one rather than between
    // its frames: a 13 MP render takes a second, the live picture goes on.
    preparer_ = std::thread([this, full] {
        try {
            picture_->prepare(full);
        } catch (...) {
            // Memory: the first photograph makes it, or reports the failure.
        }
    });
    return true;
}

void VirtualCamera::stop() {
    {
        // Set under the lock so that the stream cannot miss it between testing the flag and going
        // to sleep. Released before joining, since the stream needs the lock to finish.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (preparer_.joinable())
        preparer_.join();
}

std::uint64_t VirtualCamera::tickAt(CameraLook::Clock::time_point now) const {
    return static_cast<std::uint64_t>((now - started_) / kFramePeriod);
}

void VirtualCamera::stream(cv::Size preview, FrameSink* sink) {
    // A picture that cannot be drawn (memory) ends the stream as a lost camera
    // does, not the program.
    try {
        film(preview, sink);
    } catch (...) {
        if (sink)
            sink->deviceLost();
    }
}

void VirtualCamera::film(cv::Size preview, FrameSink* sink) {
    cv::Mat frame, scratch;
    auto due = started_;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        const auto now = CameraLook::Clock::now();
        picture_->draw(preview, tickAt(now), frame); // started_ is fixed while streaming
        look_.apply(frame, scratch, now);
        if (sink)
            sink->previewFrame(frame);
        lock.lock();
        // A late frame moves the schedule instead of causing a burst: if the first takes 70 ms,
        // the next is due at 70, not 50, and the one after at 120.
        due = std::max(due + kFramePeriod, CameraLook::Clock::now());
        wake_.wait_until(lock, due, [this] { return stopping_; });
    }
}

bool VirtualCamera::grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds /*timeout*/) {
    Resolution resolution;
    std::uint64_t tick = 0;
    const auto now = CameraLook::Clock::now();
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || stopping_)
            return false;
        resolution = resolution_;
        tick = tickAt(now);
    }
    picture_->draw({resolution.width, resolution.height}, tick, bgr);
    // Callers grabbing at once share this scratch matrix; the stream has its own.
    std::lock_guard lock(grabMutex_);
    look_.apply(bgr, grabScratch_, now);
    return true;
}

void VirtualCamera::focus() {
    look_.startFocus(CameraLook::Clock::now());
}

} // namespace pixolancer
