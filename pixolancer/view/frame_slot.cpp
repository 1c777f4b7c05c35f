/*
 * Hands frames over by swapping cv::Mat buffers under one mutex, so no pixels are copied or scaled
 * while it is held. put fills back_ unlocked and swaps it with pending_; the queued
 * showPendingFrame then calls take, which swaps pending_ with the view's own buffer. notified_
 * stays set from queuing until take or attach clears it, so frames, losses and settled pages
 * arriving in between share one call.
 */
#include "frame_slot.h"

#include "view/letterbox.h"
#include "view/live_view.h"

#include <opencv2/imgproc.hpp>
#include <utility>

namespace pixolancer {

void FrameSlot::put(const cv::Mat& shown) {
    cv::Size box;
    {
        std::lock_guard lock(mutex_);
        box = box_;
    }
    // With no box size set yet, the frame keeps its full size.
    const cv::Size fitted = box.empty() ? shown.size() : letterbox(shown.size(), box).size();
    if (fitted == shown.size())
        shown.copyTo(back_);
    else
        cv::resize(shown, back_, fitted, 0, 0, cv::INTER_AREA);

    std::lock_guard lock(mutex_);
    std::swap(back_, pending_);
    picture_ = shown.size();
    waiting_ = true;
    notifyLocked();
}

void FrameSlot::markLost() {
    std::lock_guard lock(mutex_);
    lost_ = true;
    notifyLocked();
}

void FrameSlot::markPageSettled() {
    std::lock_guard lock(mutex_);
    ++settledPages_;
    notifyLocked();
}

void FrameSlot::notifyLocked() {
    if (notified_ || !view_)
        return;
    notified_ = true;
    // Queued because the caller holds mutex_: a direct call would lock it again in take.
    QMetaObject::invokeMethod(view_, &LiveView::showPendingFrame, Qt::QueuedConnection);
}

void FrameSlot::attach(LiveView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
    // A call queued for an earlier view does not serve this one, so whatever still waits is
    // announced afresh.
    notified_ = false;
    if (view_ && (waiting_ || lost_ || settledPages_ > 0))
        notifyLocked();
}

void FrameSlot::setBoxSize(cv::Size box) {
    std::lock_guard lock(mutex_);
    box_ = box;
}

bool FrameSlot::take(cv::Mat& front) {
    std::lock_guard lock(mutex_);
    notified_ = false;
    if (!waiting_)
        return false;
    std::swap(front, pending_);
    waiting_ = false;
    return true;
}

int FrameSlot::takeSettledPages() {
    std::lock_guard lock(mutex_);
    return std::exchange(settledPages_, 0);
}

void FrameSlot::setWatching(bool on) {
    std::lock_guard lock(mutex_);
    watching_ = on;
}

bool FrameSlot::watching() const {
    std::lock_guard lock(mutex_);
    return watching_;
}

bool FrameSlot::lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

cv::Size FrameSlot::boxSize() const {
    std::lock_guard lock(mutex_);
    return box_;
}

cv::Size FrameSlot::pictureSize() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

} // namespace pixolancer
