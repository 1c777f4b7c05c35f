#include "capture_stream.h"

#include "camera_controls.h"
#include "devices/capture_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace pixolancer {

namespace {

// Enough for the driver to fill some while one is being decoded.
constexpr std::uint32_t bufferCount = 4;
// The wait for a frame: a few frame periods, within these bounds.
constexpr int framePeriodsToWait = 4;
constexpr int shortestWaitMs = 100;
constexpr int longestWaitMs = 2000;
// EIO from taking a frame may be temporary (a lost signal); this many in a
// row mean the camera is gone.
constexpr int mostTransientErrors = 5;

int frameTimeoutMs(VideoNodeCalls& calls, int fd) {
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (retryIoctl(calls, fd, VIDIOC_G_PARM, &parameters) != 0)
        return shortestWaitMs * 2;
    const v4l2_fract period = parameters.parm.capture.timeperframe;
    if (period.numerator == 0 || period.denominator == 0)
        return shortestWaitMs * 2;
    const std::int64_t periodMs = std::int64_t(period.numerator) * 1000 / period.denominator;
    return int(
        std::clamp<std::int64_t>(periodMs * framePeriodsToWait, shortestWaitMs, longestWaitMs));
}

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

CaptureStream::CaptureStream(VideoNodeCalls& calls, NewestFrame& newest)
    : calls_(calls), newest_(newest) {}

std::unique_ptr<CaptureStream> CaptureStream::start(VideoNodeCalls& calls, const Request& request,
                                                    NewestFrame& newest) {
    std::unique_ptr<CaptureStream> stream(new CaptureStream(calls, newest));
    if (!stream->open(request)) {
        stream->tearDown();
        return nullptr;
    }
    stream->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stream->wakeFd_ < 0) {
        stream->tearDown();
        return nullptr;
    }
    newest.begin();
    try {
        stream->thread_ = std::thread([s = stream.get()] { s->run(); });
    } catch (const std::system_error&) {
        // Only the thread releases the node; without one, it is released here.
        stream->tearDown();
        newest.end();
        return nullptr;
    }
    return stream;
}

CaptureStream::~CaptureStream() {
    stopping_ = true;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool CaptureStream::open(const Request& request) {
    sink_ = request.sink;
    previewBox_ = request.previewBox;
    {
        std::lock_guard lock(nodeMutex_);
        fd_ = calls_.open(request.path, O_RDWR | O_NONBLOCK);
    }
    if (fd_ < 0)
        return false;

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = std::uint32_t(request.mode.size.width);
    format.fmt.pix.height = std::uint32_t(request.mode.size.height);
    format.fmt.pix.pixelformat = request.mode.pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (retryIoctl(calls_, fd_, VIDIOC_S_FMT, &format) != 0)
        return false;
    // The driver may settle on something near what was asked; read what it chose.
    const v4l2_pix_format& chosen = format.fmt.pix;
    if (formatPreference(chosen.pixelformat) < 0)
        return false;
    layout_ = {chosen.pixelformat, int(chosen.width), int(chosen.height), chosen.bytesperline};
    frameTimeoutMs_ = frameTimeoutMs(calls_, fd_);

    if (!mapBuffers())
        return false;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return retryIoctl(calls_, fd_, VIDIOC_STREAMON, &type) == 0;
}

bool CaptureStream::mapBuffers() {
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (retryIoctl(calls_, fd_, VIDIOC_REQBUFS, &request) != 0 || request.count < 2)
        return false;
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (retryIoctl(calls_, fd_, VIDIOC_QUERYBUF, &buffer) != 0)
            return false;
        void* start = calls_.mmap(buffer.length, fd_, off_t(buffer.m.offset));
        if (start == MAP_FAILED)
            return false;
        buffers_.push_back({start, buffer.length});
        if (retryIoctl(calls_, fd_, VIDIOC_QBUF, &buffer) != 0)
            return false;
    }
    return true;
}

void CaptureStream::run() {
    bool lost = false;
    // Nothing thrown here may end the program: the camera counts as lost.
    try {
        lost = !streamUntilStopped();
    } catch (...) {
        lost = true;
    }
    // A vanished device is released completely before anyone may open it again.
    tearDown();
    newest_.end();
    if (lost && sink_)
        sink_->deviceLost();
}

bool CaptureStream::streamUntilStopped() {
    while (!stopping_) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = calls_.poll(waits, 2, pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return false;
        writeDueControl();
        if (ready <= 0 || stopping_)
            continue; // no frame within a few periods: keep waiting
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        if ((waits[0].revents & POLLIN) && !takeFrame())
            return false;
    }
    return true;
}

int CaptureStream::pollTimeoutMs() {
    std::lock_guard lock(laterMutex_);
    if (!later_)
        return frameTimeoutMs_;
    const auto untilDue =
        std::chrono::ceil<std::chrono::milliseconds>(later_->due - Clock::now()).count();
    return int(std::clamp<std::int64_t>(untilDue, 0, frameTimeoutMs_));
}

bool CaptureStream::takeFrame() {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (retryIoctl(calls_, fd_, VIDIOC_DQBUF, &buffer) != 0) {
        if (errno == EAGAIN)
            return true;
        return errno == EIO && ++transientErrors_ <= mostTransientErrors;
    }
    transientErrors_ = 0;
    if (buffer.index >= buffers_.size())
        return false;
    const MappedBuffer& mapped = buffers_[buffer.index];
    // Frames the driver marks as damaged are passed over, not shown.
    if ((buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.bytesused > 0)
        showFrame(static_cast<const std::uint8_t*>(mapped.start),
                  std::min<std::size_t>(buffer.bytesused, mapped.length));
    return retryIoctl(calls_, fd_, VIDIOC_QBUF, &buffer) == 0;
}

void CaptureStream::showFrame(const std::uint8_t* data, std::size_t size) {
    // A frame passed over for the live picture is not kept for a photograph
    // either: every frame kept has been seen to decode.
    const auto arrived = LivePace::Clock::now();
    if (!pace_.due(arrived))
        return;
    const auto started = threadCpuTime();
    cv::Mat shown;
    // A frame that does not decode (cut short in transfer) is neither shown
    // nor kept for a photograph.
    const bool decoded = converter_.convert(data, size, layout_, previewBox_, shown);
    pace_.taken(arrived, threadCpuTime() - started);
    if (!decoded)
        return;
    newest_.store(data, size, layout_);
    if (sink_)
        sink_->previewFrame(shown);
}

bool CaptureStream::withNode(const std::function<void(int fd)>& call) {
    std::lock_guard lock(nodeMutex_);
    if (fd_ < 0)
        return false;
    call(fd_);
    return true;
}

void CaptureStream::writeControlLater(std::uint32_t id, int value,
                                      std::chrono::milliseconds delay) {
    std::lock_guard nodeLock(nodeMutex_);
    if (fd_ < 0)
        return;
    std::lock_guard lock(laterMutex_);
    later_ = LaterControl{id, value, Clock::now() + delay};
}

void CaptureStream::writeDueControl() {
    std::optional<LaterControl> due;
    {
        std::lock_guard lock(laterMutex_);
        if (!later_ || Clock::now() < later_->due)
            return;
        due.swap(later_);
    }
    writeControl(calls_, fd_, due->id, due->value);
}

void CaptureStream::tearDown() {
    std::lock_guard nodeLock(nodeMutex_);
    if (fd_ < 0)
        return;
    {
        // A control meant for later is written before the node goes.
        std::lock_guard lock(laterMutex_);
        if (later_)
            writeControl(calls_, fd_, later_->id, later_->value);
        later_.reset();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    retryIoctl(calls_, fd_, VIDIOC_STREAMOFF, &type);
    for (const MappedBuffer& mapped : buffers_)
        calls_.munmap(mapped.start, mapped.length);
    buffers_.clear();
    calls_.close(fd_);
    fd_ = -1;
}

} // namespace pixolancer
