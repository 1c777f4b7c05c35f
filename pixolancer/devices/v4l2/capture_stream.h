// One stream of a camera: the node open and set to a format, memory-mapped
// buffers, and the thread that waits for frames, shows them and keeps the
// newest.
#pragma once

#include "frame_conversion.h"
#include "frame_modes.h"
#include "live_pace.h"
#include "newest_frame.h"
#include "video_node_calls.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pixolancer {

class FrameSink;

class CaptureStream {
public:
    struct Request {
        std::string path;
        FrameMode mode;
        cv::Size previewBox;
        FrameSink* sink = nullptr;
    };

    // Opens the node, sets the format and starts streaming; null when the
    // device is busy, gone or refuses. Frames go to `newest` and the sink.
    static std::unique_ptr<CaptureStream> start(VideoNodeCalls& calls, const Request& request,
                                                NewestFrame& newest);
    // Stops the thread; no sink call follows and the node is closed.
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Runs `call` with the node's descriptor while the node is open; false
    // once the stream has ended on an error and closed it.
    bool withNode(const std::function<void(int fd)>& call);
    // Writes a control from the stream's thread after `delay`, or when the
    // stream ends, whichever comes first; a later request replaces it.
    void writeControlLater(std::uint32_t id, int value, std::chrono::milliseconds delay);

private:
    using Clock = std::chrono::steady_clock;
    struct MappedBuffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    struct LaterControl {
        std::uint32_t id = 0;
        int value = 0;
        Clock::time_point due;
    };

    CaptureStream(VideoNodeCalls& calls, NewestFrame& newest);
    bool open(const Request& request);
    bool mapBuffers();
    void run();
    bool streamUntilStopped(); // false: the camera is lost
    int pollTimeoutMs();
    bool takeFrame(); // false: the stream cannot go on
    void showFrame(const std::uint8_t* data, std::size_t size);
    void writeDueControl();
    void tearDown();

    VideoNodeCalls& calls_;
    NewestFrame& newest_;
    FrameSink* sink_ = nullptr;
    cv::Size previewBox_;
    FrameLayout layout_;
    int frameTimeoutMs_ = 200;
    int transientErrors_ = 0; // EIOs in a row from taking a frame
    std::vector<MappedBuffer> buffers_;
    FrameConverter converter_;
    LivePace pace_;

    // The descriptor against its closing. Only the stream's thread closes it,
    // so that thread uses it without the lock; others lock. Taken before
    // laterMutex_ where both are needed.
    std::mutex nodeMutex_;
    int fd_ = -1;
    std::mutex laterMutex_;
    std::optional<LaterControl> later_;

    int wakeFd_ = -1; // an eventfd that ends the thread's wait when stopping
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace pixolancer
