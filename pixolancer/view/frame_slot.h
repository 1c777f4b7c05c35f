// Carries the newest preview frame from the capture thread to the live view.
// At most one frame waits: a newer one replaces it, and the GUI thread is told
// only when none was waiting, so its event queue never floods. Frames are
// scaled to the box on the capture thread, and the three buffers (being
// filled, waiting, shown) rotate without fresh allocations.
#pragma once

#include <mutex>
#include <opencv2/core.hpp>

namespace pixolancer {

class LiveView;

class FrameSlot {
public:
    // Capture thread.
    void put(const cv::Mat& shown);
    void markLost();

    // GUI thread: the view that shows the frames (nullptr: none).
    void attach(LiveView* view);
    void setBoxSize(cv::Size box);
    // Moves the waiting frame into `front`, handing `front`'s storage back for
    // reuse; false when none waits.
    bool take(cv::Mat& front);

    // Any thread.
    bool lost() const;
    cv::Size boxSize() const;
    // Size of the last picture put, before it was scaled to the box.
    cv::Size pictureSize() const;

private:
    void notifyLocked();

    mutable std::mutex mutex_;
    LiveView* view_ = nullptr; // the view detaches itself before it goes
    cv::Size box_;
    cv::Size picture_;
    bool waiting_ = false;
    bool notified_ = false;
    bool lost_ = false;
    cv::Mat pending_;
    cv::Mat back_; // the capture thread's own, filled outside the lock
};

} // namespace pixolancer
