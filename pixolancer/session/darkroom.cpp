/*
 * Callers append packaged tasks to a queue under one mutex; a single worker takes them from the
 * front and runs them unlocked, which fulfils their futures.
 */
#include "darkroom.h"

namespace pixolancer {

// The thread starts at once, so thread_ must stay the last member: run uses the others.
Darkroom::Darkroom() : thread_(&Darkroom::run, this) {}

Darkroom::~Darkroom() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::future<bool> Darkroom::submit(std::function<bool()> job) {
    // An exception would end the thread, and the program with it.
    std::packaged_task<bool()> task([job = std::move(job)] {
        try {
            return job();
        } catch (...) {
            return false;
        }
    });
    std::future<bool> answer = task.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    wake_.notify_all();
    return answer;
}

void Darkroom::settle() {
    // Must not be called from a job: it would wait for one queued behind itself.
    submit([] { return true; }).wait();
}

void Darkroom::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        // The queue is tested, not ending_, so jobs left at shutdown still run.
        if (jobs_.empty())
            return; // ending, nothing left
        std::packaged_task<bool()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace pixolancer
