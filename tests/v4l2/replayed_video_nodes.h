// Video nodes that answer as recorded cameras do: formats, sizes, controls and
// a script of frames, without a device. Stands in for the system calls under
// the V4L2 backend in tests and the benchmark.
#pragma once

#include "devices/capture_device.h"
#include "devices/v4l2/video_node_calls.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombra_test {

struct ReplayedFormat {
    std::uint32_t pixelFormat = 0;
    std::vector<pixolancer::Resolution> sizes;     // discrete sizes, in the device's order
    std::optional<v4l2_frmsize_stepwise> stepwise; // or one step-wise range
};

struct ReplayedControl {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    std::uint32_t flags = 0;
    std::vector<std::string> menu; // labels by index; an empty label is an index left out
    std::optional<int> value;      // the default when not given
};

// How a camera's removal shows while it streams.
enum class Unplug {
    None,
    OnPoll,    // poll reports an error (as vb2 does for a disconnected UVC camera)
    OnDequeue, // poll reports a frame, taking it fails with ENODEV
};

// What the streaming camera does next.
struct ReplayedEvent {
    std::vector<std::uint8_t> frame; // bytes of the next frame
    std::uint32_t flags = 0;         // buffer flags, e.g. V4L2_BUF_FLAG_ERROR
    Unplug unplug = Unplug::None;    // instead of a frame, the camera goes
    int dequeueError = 0;            // instead of a frame, taking one fails with this errno
};

struct ReplayedNode {
    std::string path;
    std::string card;
    std::string busInfo = "usb-0000:00:14.0-2";
    std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<ReplayedFormat> formats;
    std::vector<ReplayedControl> controls;
    int openError = 0;      // errno of open(), e.g. EACCES
    int setFormatError = 0; // errno of VIDIOC_S_FMT, e.g. EBUSY while another program streams
    int requestBuffersError = 0;
    bool statesBytesPerLine = true; // false: bytesperline left 0, as some drivers do
    std::vector<ReplayedEvent> events;
    bool repeatEvents = false; // replay the script over and over
    std::chrono::microseconds frameInterval{0};
};

class ReplayedVideoNodes final : public pixolancer::VideoNodeCalls {
public:
    explicit ReplayedVideoNodes(std::vector<ReplayedNode> nodes);

    // The camera comes back (at `path`, maybe another node number) with a new script.
    void plugIn(const std::string& oldPath, const std::string& path,
                std::vector<ReplayedEvent> events);

    // Changes what the node at `path` answers from now on.
    void change(const std::string& path, const std::function<void(ReplayedNode&)>& edit);

    // Waits until every event of the script has been taken and each frame
    // buffer handed back to the driver; false when that takes longer than `limit`.
    bool waitUntilReplayed(std::chrono::milliseconds limit);
    // Waits until `count` control writes have been made.
    bool waitForControlWrites(std::size_t count, std::chrono::milliseconds limit);

    int openDescriptors() const;
    int mappedBuffers() const;
    int openCalls() const;
    std::vector<v4l2_pix_format> formatsSet() const;
    std::vector<std::pair<std::uint32_t, int>> controlWrites() const;
    std::optional<int> controlValue(const std::string& path, std::uint32_t id) const;

    std::vector<std::string> nodePaths() override;
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override;

private:
    using Clock = std::chrono::steady_clock;
    struct NodeState {
        ReplayedNode node;
        bool present = true;
        v4l2_pix_format format{};
        std::vector<std::vector<std::uint8_t>> buffers;
        std::vector<std::uint32_t> queued;
        int dequeued = 0; // taken and not yet handed back
        bool streaming = false;
        bool everStreamed = false;
        std::size_t nextEvent = 0;
        std::size_t eventsTaken = 0;
        Clock::time_point streamStart;
    };

    NodeState* nodeOf(int fd);
    int answer(NodeState& state, unsigned long request, void* arg);
    int setFormat(NodeState& state, v4l2_format& format);
    int requestBuffers(NodeState& state, v4l2_requestbuffers& request);
    int dequeue(NodeState& state, v4l2_buffer& buffer);
    // The readiness poll would report for the node now, or 0 with the time to look again.
    short readiness(NodeState& state, Clock::time_point& lookAgain);
    ReplayedControl* controlOf(NodeState& state, std::uint32_t id);
    int controlAnswer(NodeState& state, unsigned long request, void* arg);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NodeState> nodes_;
    std::map<int, std::size_t> descriptors_; // fd -> node
    std::map<void*, std::size_t> mappings_;  // address -> length
    int nextFd_ = 100;
    int openCalls_ = 0;
    std::vector<v4l2_pix_format> formatsSet_;
    std::vector<std::pair<std::uint32_t, int>> controlWrites_;
};

} // namespace ombra_test
