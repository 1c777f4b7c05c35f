// Where photographs are developed: one thread of the session's own takes the
// frame, runs the picture options and writes the file. The picture chain and
// the encoder keep their big working buffers with the thread that uses them,
// so with one such thread for every photograph those buffers are made once,
// and can be made before the first shot. Jobs run one at a time, in the order
// they were handed in, outside any lock of the caller's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace pixolancer {

class Darkroom {
public:
    Darkroom();
    // Runs the jobs handed in so far, then ends the thread.
    ~Darkroom();
    Darkroom(const Darkroom&) = delete;
    Darkroom& operator=(const Darkroom&) = delete;

    // Queues `job`; the future holds its answer, false when it threw.
    std::future<bool> submit(std::function<bool()> job);
    // Waits until every job handed in before this call has run.
    void settle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<bool()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace pixolancer
