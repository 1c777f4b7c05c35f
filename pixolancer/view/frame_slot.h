// Carries the newest preview frame from the capture thread to the live view.
// At most one frame waits: a newer one replaces it, and the GUI thread is told
// only when none was waiting, so its event queue never floods. Frames are
// scaled to the box on the capture thread, and the three buffers (being
// filled, waiting, shown) rotate without fresh allocations. It also carries
// the stillness watch's switch to the capture thread and the pages it found
// settled back to the view.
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
    // A new page has come to lie still in the live picture.
    void markPageSettled();

    // GUI thread: the view that shows the frames (nullptr: none).
    void attach(LiveView* view);
    void setBoxSize(cv::Size box);
    // Moves the waiting frame into `front`, handing `front`'s storage back for
    // reuse; false when none waits.
    bool take(cv::Mat& front);
    // The pages settled since the last call.
    int takeSettledPages();
    void setWatching(bool on);

    // Any thread.
    bool lost() const;
    bool watching() const;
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
    bool watching_ = false;
    int settledPages_ = 0;
    cv::Mat pending_;
    cv::Mat back_; // the capture thread's own, filled outside the lock
};

} // namespace pixolancer
