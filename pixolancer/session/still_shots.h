// Photographs through a still pin: asked for at once, each taken and written
// on this worker's own thread about 150 ms later, then reported with its path.
// finish() takes the shots still waiting without further delay, reports them
// and ends the thread, so that nothing is reported after it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pixolancer {

class StillShots {
public:
    // Takes the photograph into `path`; true when the file was written.
    using Take = std::function<bool(const std::string& path)>;
    // Reports a written photograph; called with no lock of this class held.
    using Report = std::function<void(const std::string& path)>;

    static constexpr std::chrono::milliseconds kDelay{150};

    StillShots(Take take, Report report, std::chrono::milliseconds delay = kDelay);
    ~StillShots();
    StillShots(const StillShots&) = delete;
    StillShots& operator=(const StillShots&) = delete;

    // False once finish() has begun.
    bool ask(std::string path);
    // Not from within Take or Report: the worker cannot wait for itself.
    void finish();
    bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Shot {
        std::string path;
        std::chrono::steady_clock::time_point due;
    };

    void run();

    const Take take_;
    const Report report_;
    const std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Shot> shots_;
    bool finishing_ = false;
    std::thread thread_;
};

} // namespace pixolancer
