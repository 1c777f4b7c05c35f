/*
 * Plays V4L2 device nodes in memory, so that capture code runs its usual open, ioctl, mmap and
 * poll calls without a camera. A descriptor leads to a node's state; ioctl hands the request to
 * the answering methods, which fill the caller's structures or fail with errno as a driver would.
 * Once streaming starts, the node's scripted events fall due one by one and are copied into queued
 * buffers. One mutex guards all of it, and a condition variable wakes tests that wait for
 * progress. Formats must be set before buffers are requested, and buffers requested before
 * streaming.
 */
#include "replayed_video_nodes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <thread>

namespace ombra_test {

namespace {

// Spacing of the offsets that stand for buffers: buffer 0 is 0x100000, buffer 3 is 0x400000.
// mmap() turns them back into an index. They are tokens rather than positions, so a buffer may be
// larger than the unit.
constexpr off_t bufferOffsetUnit = 0x100000;

// Text into a fixed-size field of a V4L2 structure, NUL-padded.
void copyText(void* field, std::size_t capacity, const std::string& text) {
    // Clearing first and copying at most capacity - 1 bytes keeps a closing NUL: a 32-byte field
    // takes 31 characters and cuts the rest.
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

// Whether the format offers exactly this size, either in its list or on the grid of its stepwise
// range.
bool allows(const ReplayedFormat& format, std::uint32_t width, std::uint32_t height) {
    if (format.stepwise) {
        const v4l2_frmsize_stepwise& range = *format.stepwise;
        // The lower bounds are checked before the subtractions, which are unsigned and would wrap.
        // With a minimum width of 160 and a step of 16, 176 fits and 170 does not (remainder 10).
        // A step of 0 is taken as 1 to avoid dividing by zero.
        return width >= range.min_width && width <= range.max_width && height >= range.min_height &&
               height <= range.max_height &&
               (width - range.min_width) % std::max(1u, range.step_width) == 0 &&
               (height - range.min_height) % std::max(1u, range.step_height) == 0;
    }
    return std::any_of(format.sizes.begin(), format.sizes.end(), [&](const auto& size) {
        return std::uint32_t(size.width) == width && std::uint32_t(size.height) == height;
    });
}

// Bytes per line and per frame, as a UVC driver states them.
void fillSizes(v4l2_pix_format& format) {
    // For 640 x 480, YUYV gives 1280 bytes a line and 614,400 a frame; NV12 gives 640 and 460,800,
    // its line length being that of the brightness plane alone.
    const std::uint32_t w = format.width;
    const std::uint32_t h = format.height;
    switch (format.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        format.bytesperline = w * 2;
        format.sizeimage = w * h * 2;
        break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        format.bytesperline = w;
        format.sizeimage = w * h * 3 / 2;
        break;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        format.bytesperline = w * 3;
        format.sizeimage = w * h * 3;
        break;
    case V4L2_PIX_FMT_GREY:
        format.bytesperline = w;
        format.sizeimage = w * h;
        break;
    default: // compressed: room for the largest frame the camera may send
        format.bytesperline = 0;
        format.sizeimage = w * h * 2;
        break;
    }
}

// Lets an answer fail in one statement the way a system call does: errno set, -1 returned.
int fail(int error) {
    errno = error;
    return -1;
}

} // namespace

ReplayedVideoNodes::ReplayedVideoNodes(std::vector<ReplayedNode> nodes) {
    for (ReplayedNode& node : nodes) {
        // Enumeration takes the first control whose id is above the last one seen, so ids must
        // ascend or some would be skipped.
        std::sort(node.controls.begin(), node.controls.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        nodes_.push_back({std::move(node)});
    }
}

// Brings a node back, possibly under another path, with a new script. The event counters are left
// alone, as STREAMON resets them. A descriptor still open refers to the same node and works again.
void ReplayedVideoNodes::plugIn(const std::string& oldPath, const std::string& path,
                                std::vector<ReplayedEvent> events) {
    std::lock_guard lock(mutex_);
    for (NodeState& state : nodes_) {
        if (state.node.path != oldPath)
            continue;
        state.node.path = path;
        state.node.events = std::move(events);
        state.present = true;
        state.streaming = false;
        // Keeps waitUntilReplayed() from waiting for this node until it streams again.
        state.everStreamed = false;
        state.queued.clear();
        state.dequeued = 0;
        // Frees the buffers' memory, so addresses mapped earlier must no longer be read. Their
        // entries in mappings_ stay until munmap(), which still accepts them.
        state.buffers.clear();
    }
    changed_.notify_all();
}

// The edit runs under the lock, so no device call sees it half done; it must not call back into
// this object. Controls it adds must keep the ids ascending, since sorting happens in the
// constructor.
void ReplayedVideoNodes::change(const std::string& path,
                                const std::function<void(ReplayedNode&)>& edit) {
    std::lock_guard lock(mutex_);
    for (NodeState& state : nodes_) {
        if (state.node.path == path)
            edit(state.node);
    }
}

// A node is done when its events are taken and no frame is still out with the reader. With three
// events, the third DQBUF leaves one frame out, and the wait ends when that buffer is queued
// again. Nodes that have not streamed do not hold it up; false means the limit passed.
bool ReplayedVideoNodes::waitUntilReplayed(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return std::all_of(nodes_.begin(), nodes_.end(), [](const NodeState& state) {
            return !state.everStreamed ||
                   (state.eventsTaken >= state.node.events.size() && state.dequeued == 0);
        });
    });
}

// Counts accepted writes since construction, so earlier ones must be included in `count`.
bool ReplayedVideoNodes::waitForControlWrites(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return controlWrites_.size() >= count; });
}

// Zero once each opened descriptor has been closed, which lets a test check for leaks.
int ReplayedVideoNodes::openDescriptors() const {
    std::lock_guard lock(mutex_);
    return int(descriptors_.size());
}

int ReplayedVideoNodes::mappedBuffers() const {
    std::lock_guard lock(mutex_);
    return int(mappings_.size());
}

int ReplayedVideoNodes::openCalls() const {
    std::lock_guard lock(mutex_);
    return openCalls_;
}

// The formats as settled, which may differ from those asked for.
std::vector<v4l2_pix_format> ReplayedVideoNodes::formatsSet() const {
    std::lock_guard lock(mutex_);
    return formatsSet_;
}

std::vector<std::pair<std::uint32_t, int>> ReplayedVideoNodes::controlWrites() const {
    std::lock_guard lock(mutex_);
    return controlWrites_;
}

// A control without a value of its own reports its default; nullopt means that no such node or
// control exists.
std::optional<int> ReplayedVideoNodes::controlValue(const std::string& path,
                                                    std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (const NodeState& state : nodes_) {
        if (state.node.path != path)
            continue;
        for (const ReplayedControl& control : state.node.controls) {
            if (control.id == id)
                return control.value.value_or(control.defaultValue);
        }
    }
    return std::nullopt;
}

// Unplugged nodes are left out until plugIn() brings them back.
std::vector<std::string> ReplayedVideoNodes::nodePaths() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const NodeState& state : nodes_) {
        if (state.present)
            paths.push_back(state.node.path);
    }
    return paths;
}

int ReplayedVideoNodes::open(const std::string& path, int) {
    std::lock_guard lock(mutex_);
    // Counted before the checks, so failed attempts are included.
    ++openCalls_;
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
        const NodeState& state = nodes_[index];
        if (!state.present || state.node.path != path)
            continue;
        if (state.node.openError != 0)
            return fail(state.node.openError);
        // The index stays valid because nodes are neither added nor removed after construction.
        // Numbers are not reused, so a closed descriptor fails with EBADF instead of reaching
        // another node.
        descriptors_[nextFd_] = index;
        return nextFd_++;
    }
    return fail(ENOENT);
}

// Drops the descriptor alone: stream, buffers and mappings stay as they are, so mapped memory
// remains readable until it is released.
int ReplayedVideoNodes::close(int fd) {
    std::lock_guard lock(mutex_);
    if (descriptors_.erase(fd) == 0)
        return fail(EBADF);
    return 0;
}

// Expects mutex_ to be held by the caller; null for a descriptor that is not ours or is closed.
ReplayedVideoNodes::NodeState* ReplayedVideoNodes::nodeOf(int fd) {
    const auto found = descriptors_.find(fd);
    return found == descriptors_.end() ? nullptr : &nodes_[found->second];
}

int ReplayedVideoNodes::ioctl(int fd, unsigned long request, void* arg) {
    std::lock_guard lock(mutex_);
    NodeState* state = nodeOf(fd);
    if (state == nullptr)
        return fail(EBADF);
    // Comes after the descriptor check: an open descriptor of an unplugged node gives ENODEV, an
    // unknown one EBADF.
    if (!state->present)
        return fail(ENODEV);
    const int result = answer(*state, request, arg);
    // Any request may fulfil what a test waits for, such as a QBUF returning the last frame or an
    // S_CTRL.
    changed_.notify_all();
    return result;
}

// Runs under the lock taken in ioctl(), so nothing it calls may lock again.
int ReplayedVideoNodes::answer(NodeState& state, unsigned long request, void* arg) {
    const ReplayedNode& node = state.node;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto& capability = *static_cast<v4l2_capability*>(arg);
        capability = {};
        copyText(capability.driver, sizeof capability.driver, "uvcvideo");
        copyText(capability.card, sizeof capability.card, node.card);
        copyText(capability.bus_info, sizeof capability.bus_info, node.busInfo);
        // `capabilities` speaks for the whole device and includes metadata capture for every node;
        // device_caps speaks for this node, so readers have to go by the latter.
        capability.capabilities = node.deviceCaps | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        capability.device_caps = node.deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto& format = *static_cast<v4l2_fmtdesc*>(arg);
        // Failing past the last entry is how V4L2 ends an enumeration, here and for frame sizes.
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || format.index >= node.formats.size())
            return fail(EINVAL);
        format.pixelformat = node.formats[format.index].pixelFormat;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto& size = *static_cast<v4l2_frmsizeenum*>(arg);
        // A stepwise format has a single answer, at index 0. A list is answered entry by entry:
        // with four sizes, indexes 0 to 3 succeed and 4 gives EINVAL.
        for (const ReplayedFormat& format : node.formats) {
            if (format.pixelFormat != size.pixel_format)
                continue;
            if (format.stepwise && size.index == 0) {
                size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size.stepwise = *format.stepwise;
                return 0;
            }
            if (format.stepwise || size.index >= format.sizes.size())
                return fail(EINVAL);
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete = {std::uint32_t(format.sizes[size.index].width),
                             std::uint32_t(format.sizes[size.index].height)};
            return 0;
        }
        return fail(EINVAL);
    }
    case VIDIOC_S_FMT:
        return setFormat(state, *static_cast<v4l2_format*>(arg));
    case VIDIOC_G_PARM: {
        auto& parameters = *static_cast<v4l2_streamparm*>(arg);
        // States 30 frames a second for any format; the actual pace comes from the node's
        // frameInterval.
        parameters.parm.capture.timeperframe = {1, 30};
        return 0;
    }
    case VIDIOC_REQBUFS:
        return requestBuffers(state, *static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(arg);
        if (buffer.index >= state.buffers.size())
            return fail(EINVAL);
        buffer.length = std::uint32_t(state.buffers[buffer.index].size());
        // Index + 1 keeps offset 0 unused, so mmap() can refuse it.
        buffer.m.offset = std::uint32_t((buffer.index + 1) * bufferOffsetUnit);
        return 0;
    }
    case VIDIOC_QBUF: {
        const auto& buffer = *static_cast<v4l2_buffer*>(arg);
        if (buffer.index >= state.buffers.size())
            return fail(EINVAL);
        // Buffers queued before STREAMON were never handed out, so they must not lower the count.
        // While streaming, a queued buffer is one the reader gives back.
        if (state.streaming && state.dequeued > 0)
            --state.dequeued;
        state.queued.push_back(buffer.index);
        return 0;
    }
    case VIDIOC_DQBUF:
        return dequeue(state, *static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON:
        if (state.buffers.empty())
            return fail(EINVAL);
        state.streaming = true;
        state.everStreamed = true;
        // Each start replays the script from its first event, and the due times count from this
        // moment.
        state.nextEvent = 0;
        state.eventsTaken = 0;
        state.streamStart = Clock::now();
        return 0;
    case VIDIOC_STREAMOFF:
        // Stopping takes the buffers out of the queue, as V4L2 does, so they must be queued again
        // before the next start. The event count stays, so that waitUntilReplayed() can still
        // judge a stopped stream.
        state.streaming = false;
        state.queued.clear();
        state.dequeued = 0;
        return 0;
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
        return controlAnswer(state, request, arg);
    default:
        // What the kernel answers for a request that a device does not know.
        return fail(ENOTTY);
    }
}

// Settles the format, writes it back to the caller and keeps it, since its sizeimage decides how
// large the buffers become.
int ReplayedVideoNodes::setFormat(NodeState& state, v4l2_format& format) {
    const ReplayedNode& node = state.node;
    if (node.setFormatError != 0)
        return fail(node.setFormatError);
    // Refused while streaming, as the buffers in use have the old size. The fallback below needs a
    // first format, so a node without formats is refused too.
    if (state.streaming || node.formats.empty())
        return fail(EBUSY);
    v4l2_pix_format& pix = format.fmt.pix;
    const auto offered = std::find_if(node.formats.begin(), node.formats.end(), [&](auto& f) {
        return f.pixelFormat == pix.pixelformat && allows(f, pix.width, pix.height);
    });
    if (offered == node.formats.end()) {
        // Drivers do not refuse a format; they settle on one of their own.
        const ReplayedFormat& first = node.formats.front();
        // Takes the first format at its first listed size, or at the largest of a stepwise range.
        // The caller must therefore read back what it got: the document camera asked for YUYV at
        // 1920 x 1080 settles on MJPEG at 4208 x 3120, with a sizeimage of 26,257,920.
        pix.pixelformat = first.pixelFormat;
        pix.width = first.stepwise ? first.stepwise->max_width : first.sizes.front().width;
        pix.height = first.stepwise ? first.stepwise->max_height : first.sizes.front().height;
    }
    pix.field = V4L2_FIELD_NONE;
    fillSizes(pix);
    // Plays a driver that leaves the line length at 0, so that the reader has to work it out.
    if (!node.statesBytesPerLine)
        pix.bytesperline = 0;
    state.format = pix;
    formatsSet_.push_back(pix);
    return 0;
}

int ReplayedVideoNodes::requestBuffers(NodeState& state, v4l2_requestbuffers& request) {
    if (state.node.requestBuffersError != 0)
        return fail(state.node.requestBuffersError);
    if (request.memory != V4L2_MEMORY_MMAP)
        return fail(EINVAL);
    // Replacing the buffers frees their memory, so the request is refused while any of them is
    // still mapped.
    for (const auto& buffer : state.buffers) {
        if (mappings_.count(const_cast<std::uint8_t*>(buffer.data())) != 0)
            return fail(EBUSY);
    }
    // Grants at most four: a request for eight gets four, and a count of 0 releases them all.
    // Their size comes from the last format set.
    state.buffers.assign(std::min(request.count, 4u),
                         std::vector<std::uint8_t>(state.format.sizeimage));
    state.queued.clear();
    request.count = std::uint32_t(state.buffers.size());
    return 0;
}

// Takes the next due event: a frame goes into the buffer queued longest, while an unplugging or a
// scripted error becomes the matching failure.
int ReplayedVideoNodes::dequeue(NodeState& state, v4l2_buffer& buffer) {
    Clock::time_point lookAgain;
    // May itself unplug the node, which is why `present` is checked right after it.
    const short ready = readiness(state, lookAgain);
    if (!state.present)
        return fail(ENODEV);
    if ((ready & POLLIN) == 0)
        return fail(state.streaming ? EAGAIN : EINVAL);
    const ReplayedEvent& event = state.node.events[state.nextEvent];
    // Wraps round for repeating scripts. Without repetition, readiness() stops the replay by
    // eventsTaken: after the last of three events nextEvent is 0 again, but eventsTaken is 3.
    state.nextEvent = (state.nextEvent + 1) % state.node.events.size();
    ++state.eventsTaken;
    // An unplugging set for the poll has already been handled in readiness(); what arrives here
    // shows itself at the dequeue.
    if (event.unplug != Unplug::None) {
        state.present = false;
        return fail(ENODEV);
    }
    // A scripted error uses up its event but leaves the buffer queued for the next frame.
    if (event.dequeueError != 0)
        return fail(event.dequeueError);
    const std::uint32_t index = state.queued.front();
    state.queued.erase(state.queued.begin());
    std::vector<std::uint8_t>& memory = state.buffers[index];
    // A frame larger than the buffer is cut. After a shorter one, the rest of the buffer keeps old
    // bytes, so readers must go by bytesused.
    const std::size_t size = std::min(event.frame.size(), memory.size());
    std::copy_n(event.frame.begin(), size, memory.begin());
    buffer.index = index;
    buffer.bytesused = std::uint32_t(size);
    buffer.flags = event.flags;
    buffer.field = V4L2_FIELD_NONE;
    // Counts events, failed dequeues included, so the number jumps after an error; the first frame
    // has 1.
    buffer.sequence = std::uint32_t(state.eventsTaken);
    ++state.dequeued;
    return 0;
}

// The poll flags of a node right now, shared by poll() and dequeue(). `lookAgain` receives the
// time the next event falls due, or the maximum when no such time is known.
short ReplayedVideoNodes::readiness(NodeState& state, Clock::time_point& lookAgain) {
    lookAgain = Clock::time_point::max();
    if (!state.present)
        return POLLERR | POLLHUP;
    if (!state.streaming)
        return POLLERR;
    const auto& events = state.node.events;
    if (events.empty() || (!state.node.repeatEvents && state.eventsTaken >= events.size()))
        return 0; // the camera has stalled
    // Due times follow from the start, not from the last dequeue: at 33 ms, the first event is due
    // at once and the fourth after 99 ms. A slow reader finds the overdue events ready one after
    // another.
    const Clock::time_point due =
        state.streamStart + state.node.frameInterval * std::int64_t(state.eventsTaken);
    if (Clock::now() < due) {
        lookAgain = due;
        return 0;
    }
    const ReplayedEvent& event = events[state.nextEvent];
    if (event.unplug == Unplug::OnPoll) {
        // Looking is enough to unplug the node here. The event is counted and the waiters are
        // woken at once, because poll() does not notify by itself.
        state.present = false;
        ++state.eventsTaken;
        changed_.notify_all();
        return POLLERR | POLLHUP;
    }
    // A frame, or a scripted error, waits until a buffer is queued; an unplugging needs none.
    if (event.unplug == Unplug::None && state.queued.empty())
        return 0;
    return POLLIN | POLLRDNORM;
}

ReplayedControl* ReplayedVideoNodes::controlOf(NodeState& state, std::uint32_t id) {
    for (ReplayedControl& control : state.node.controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

// Answers the control requests from the node's list, under the lock held by ioctl().
int ReplayedVideoNodes::controlAnswer(NodeState& state, unsigned long request, void* arg) {
    switch (request) {
    case VIDIOC_QUERY_EXT_CTRL: {
        auto& query = *static_cast<v4l2_query_ext_ctrl*>(arg);
        const std::uint32_t asked = query.id;
        const std::uint32_t flags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        const ReplayedControl* control = nullptr;
        // With the flag set, the request asks for the next control: the flags are masked off and
        // the first higher id is taken. Starting from id 0 and passing back each id found walks
        // the whole list, until EINVAL ends it.
        if (asked & V4L2_CTRL_FLAG_NEXT_CTRL) {
            for (const ReplayedControl& c : state.node.controls) {
                if (c.id > (asked & ~flags)) {
                    control = &c;
                    break;
                }
            }
        } else {
            control = controlOf(state, asked);
        }
        if (control == nullptr)
            return fail(EINVAL);
        query = {};
        query.id = control->id;
        query.type = control->type;
        copyText(query.name, sizeof query.name, control->name);
        query.minimum = control->minimum;
        query.maximum = control->maximum;
        query.step = std::uint64_t(control->step);
        query.default_value = control->defaultValue;
        query.flags = control->flags;
        query.elem_size = 4;
        query.elems = 1;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto& item = *static_cast<v4l2_querymenu*>(arg);
        const ReplayedControl* control = controlOf(state, item.id);
        // Empty texts are gaps in the menu and are refused like an index out of range, so a reader
        // has to go on past them up to the maximum.
        if (control == nullptr || item.index >= control->menu.size() ||
            int(item.index) < control->minimum || control->menu[item.index].empty())
            return fail(EINVAL);
        // Integer menus keep their values as text, which must be a number, or std::stoll throws.
        if (control->type == V4L2_CTRL_TYPE_INTEGER_MENU)
            item.value = std::stoll(control->menu[item.index]);
        else
            copyText(item.name, sizeof item.name, control->menu[item.index]);
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto& value = *static_cast<v4l2_control*>(arg);
        const ReplayedControl* control = controlOf(state, value.id);
        if (control == nullptr)
            return fail(EINVAL);
        // Holds for buttons and for the class headings, which have no value to read.
        if (control->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            return fail(EACCES);
        value.value = control->value.value_or(control->defaultValue);
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto& value = *static_cast<v4l2_control*>(arg);
        ReplayedControl* control = controlOf(state, value.id);
        if (control == nullptr)
            return fail(EINVAL);
        if (control->flags & V4L2_CTRL_FLAG_READ_ONLY)
            return fail(EACCES);
        // Brightness, from -64 to 64, takes 64 and refuses 65. The step is not applied. Buttons
        // are exempt, as the value written to them has no meaning.
        if (control->type != V4L2_CTRL_TYPE_BUTTON &&
            (value.value < control->minimum || value.value > control->maximum))
            return fail(ERANGE);
        // Recorded after the checks, so refused writes do not appear. A button press is recorded
        // too but leaves no value behind.
        controlWrites_.emplace_back(value.id, value.value);
        if (control->type != V4L2_CTRL_TYPE_BUTTON)
            control->value = value.value;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

void* ReplayedVideoNodes::mmap(std::size_t length, int fd, off_t offset) {
    std::lock_guard lock(mutex_);
    NodeState* state = nodeOf(fd);
    // 0x200000 gives index 1. Offset 0 wraps to a huge index, which the bounds check below
    // refuses.
    const std::size_t index = std::size_t(offset / bufferOffsetUnit) - 1;
    if (state == nullptr || !state->present || offset % bufferOffsetUnit != 0 ||
        index >= state->buffers.size() || length > state->buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Hands out the buffer's own memory, so the reader sees what dequeue() copies there without a
    // further step.
    void* address = state->buffers[index].data();
    mappings_[address] = length;
    return address;
}

// The address must be one that mmap() returned; the length is not looked at, as a mapping is
// released whole.
int ReplayedVideoNodes::munmap(void* address, std::size_t) {
    std::lock_guard lock(mutex_);
    if (mappings_.erase(address) == 0)
        return fail(EINVAL);
    return 0;
}

// Looks at the replayed nodes, then waits outside the lock until the next event is due, another
// descriptor wakes it or the time is up, and looks again.
int ReplayedVideoNodes::poll(pollfd* fds, nfds_t count, int timeoutMs) {
    const Clock::time_point deadline = timeoutMs < 0
                                           ? Clock::time_point::max()
                                           : Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Replayed descriptors are answered here, any other (a wake-up eventfd)
    // by the system while the replayed camera has nothing to say.
    std::vector<pollfd> others;
    std::vector<nfds_t> replayed;
    {
        std::lock_guard lock(mutex_);
        for (nfds_t i = 0; i < count; ++i) {
            fds[i].revents = 0;
            if (descriptors_.count(fds[i].fd) != 0)
                replayed.push_back(i);
            else
                others.push_back(fds[i]);
        }
    }
    for (;;) {
        int ready = 0;
        Clock::time_point lookAgain = deadline;
        {
            // Held just while looking: other threads must be able to queue buffers or change nodes
            // during the wait.
            std::lock_guard lock(mutex_);
            for (const nfds_t i : replayed) {
                Clock::time_point at;
                NodeState* state = nodeOf(fds[i].fd);
                // A descriptor closed by another thread during the wait is reported as invalid.
                fds[i].revents = state ? readiness(*state, at) : short(POLLNVAL);
                ready += fds[i].revents != 0;
                lookAgain = std::min(lookAgain, at);
            }
        }
        // With a replayed node ready, the others are still asked, but without waiting. Rounding up
        // matters: 0.4 ms left becomes 1 ms, where 0 would make the loop spin until the event is
        // due.
        const auto wait = ready > 0 ? std::chrono::milliseconds(0)
                                    : std::chrono::ceil<std::chrono::milliseconds>(
                                          std::max(lookAgain - Clock::now(), Clock::duration(0)));
        // The cap makes an endless wait fit into an int; the loop simply goes round again after a
        // minute.
        const int waitMs = int(std::min<std::int64_t>(wait.count(), 60'000));
        int othersReady = 0;
        if (others.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        else
            othersReady = ::poll(others.data(), others.size(), waitMs);
        // A failed system poll, as after a signal, counts as nothing ready, and the loop goes on.
        if (othersReady > 0) {
            // `others` was filled in the order of `fds`, so one running index brings each result
            // back to its place.
            std::size_t next = 0;
            for (nfds_t i = 0; i < count; ++i) {
                if (std::find(replayed.begin(), replayed.end(), i) == replayed.end())
                    fds[i].revents = others[next++].revents;
            }
            ready += othersReady;
        }
        // At the deadline `ready` is 0, which is how poll reports a timeout.
        if (ready > 0 || Clock::now() >= deadline)
            return ready;
    }
}

} // namespace ombra_test
