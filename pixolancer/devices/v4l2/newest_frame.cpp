#include "newest_frame.h"

#include <utility>

namespace pixolancer {

void NewestFrame::begin() {
    std::lock_guard lock(mutex_);
    newest_.present = false;
    ended_ = false;
}

void NewestFrame::store(const std::uint8_t* data, std::size_t size, const FrameLayout& layout) {
    // The copy is made outside the lock; storage only grows, so after the
    // first frames no frame allocates.
    filling_.bytes.assign(data, data + size);
    filling_.layout = layout;
    filling_.received = Clock::now();
    filling_.present = true;
    {
        std::lock_guard lock(mutex_);
        std::swap(filling_, newest_);
    }
    filling_.present = false;
    arrived_.notify_all();
}

void NewestFrame::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        newest_.present = false;
    }
    arrived_.notify_all();
}

bool NewestFrame::take(std::chrono::milliseconds timeout, Frame& out) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    if (newest_.present && newest_.received + timeout < Clock::now())
        newest_.present = false; // too old: the camera has stalled since
    if (!arrived_.wait_until(lock, deadline, [&] { return ended_ || newest_.present; }))
        return false;
    if (ended_)
        return false;
    std::swap(out, newest_);
    newest_.present = false;
    return true;
}

} // namespace pixolancer
