/*
 * Works off delayed shots one at a time on a single thread. ask() queues a path with its due time
 * and wakes run(), which waits for that time, takes the shot and reports it if it succeeded.
 * finish() cuts the waiting short, and the thread ends once the queue is empty.
 */
#include "still_shots.h"

namespace pixolancer {

StillShots::StillShots(Take take, Report report, std::chrono::milliseconds delay)
    : take_(std::move(take)), report_(std::move(report)), delay_(delay),
      thread_(&StillShots::run, this) {}

StillShots::~StillShots() {
    finish();
}

bool StillShots::ask(std::string path) {
    {
        std::lock_guard lock(mutex_);
        if (finishing_)
            return false;
        // Every shot has the same delay, so the front one is due first. One held up behind a slow
        // shot past its time goes at once.
        shots_.push_back({std::move(path), std::chrono::steady_clock::now() + delay_});
    }
    wake_.notify_all();
    return true;
}

void StillShots::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    // A second call, such as the destructor's after close(), finds the thread already joined.
    if (thread_.joinable() && !onWorkerThread())
        thread_.join();
}

void StillShots::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return finishing_ || !shots_.empty(); });
        if (shots_.empty())
            return; // finishing, nothing left
        if (!finishing_) {
            const auto due = shots_.front().due;
            wake_.wait_until(lock, due, [this] { return finishing_; });
        }
        Shot shot = std::move(shots_.front());
        shots_.pop_front();
        lock.unlock();
        // A shot that throws has failed; the thread goes on with the next one.
        try {
            if (take_(shot.path))
                report_(shot.path);
        } catch (...) {
        }
        lock.lock();
    }
}

} // namespace pixolancer
