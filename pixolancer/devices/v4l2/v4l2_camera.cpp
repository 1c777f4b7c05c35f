/*
 * Connects a camera's stream with the photographs taken from it, and reaches the camera's controls
 * whether or not it is streaming. start() finds the node again, opens a stream on it and passes
 * newest_ along; grabFullFrame() later takes a frame out of newest_ and converts it at full size.
 * grabMutex_ guards the photograph side, that is the started mode, the converter and the grabbed
 * frame, but not stream_.
 */
#include "v4l2_camera.h"

#include "camera_controls.h"
#include "picture/image_allocator.h"

#include <algorithm>
#include <linux/videodev2.h>

namespace pixolancer {

namespace {

// How long continuous autofocus runs when the camera has no one-shot focus.
constexpr std::chrono::milliseconds focusSpell{1500};

} // namespace

V4l2Camera::V4l2Camera(VideoNodeCalls& calls, VideoNodeIdentity node, std::vector<FrameMode> modes)
    : calls_(calls), node_(std::move(node)), modes_(std::move(modes)) {}

V4l2Camera::~V4l2Camera() {
    stop();
}

std::vector<Resolution> V4l2Camera::previewResolutions() const {
    std::vector<Resolution> sizes;
    for (const FrameMode& mode : modes_)
        sizes.push_back(mode.size);
    return sizes;
}

bool V4l2Camera::start(Resolution resolution, cv::Size previewSize, FrameSink* sink) {
    // Stopping first means that a start which fails leaves the camera with no stream rather than
    // with the old one.
    stop();
    const auto mode = std::find_if(modes_.begin(), modes_.end(),
                                   [&](const FrameMode& m) { return m.size == resolution; });
    if (mode == modes_.end())
        return false;
    // Plugged back in, the camera may have come up under another node number.
    const std::string path = locateNode(calls_, node_);
    if (path.empty())
        return false;
    // Remembered so that the next locateNode() tries this path before it looks through the others.
    node_.path = path;
    useHugePagesForBigPictures();
    stream_ = CaptureStream::start(calls_, {path, *mode, previewSize, sink}, newest_);
    if (!stream_)
        return false;
    std::lock_guard lock(grabMutex_);
    started_ = *mode;
    return true;
}

void V4l2Camera::stop() {
    stream_.reset();
}

bool V4l2Camera::grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds timeout) {
    // Held during the wait as well, so a second caller may sit out the first one's timeout before
    // its own begins.
    std::lock_guard lock(grabMutex_);
    if (!newest_.take(timeout, grabbed_))
        return false;
    cv::Mat full;
    if (!fullSize_.convert(grabbed_.bytes.data(), grabbed_.bytes.size(), grabbed_.layout, {}, full))
        return false;
    // Reached only after a successful conversion: on failure the caller's picture is left as it
    // was.
    full.copyTo(bgr);
    return true;
}

void V4l2Camera::prepareFullFrames() {
    std::lock_guard lock(grabMutex_);
    fullSize_.prepare({started_.pixelFormat, started_.size.width, started_.size.height, 0});
}

void V4l2Camera::focus() {
    if (!stream_)
        return;
    bool spellStarted = false;
    stream_->withNode([&](int fd) {
        if (hasWritableControl(calls_, fd, V4L2_CID_AUTO_FOCUS_START)) {
            writeControl(calls_, fd, V4L2_CID_AUTO_FOCUS_START, 1);
            return;
        }
        // Already focusing on its own (or in a spell started earlier): leave it be.
        if (!hasWritableControl(calls_, fd, V4L2_CID_FOCUS_AUTO) ||
            readControl(calls_, fd, V4L2_CID_FOCUS_AUTO).value_or(1) != 0)
            return;
        // Stays false when the write fails, so no switching off is queued for a spell that did not
        // begin. A second call during a spell reads 1 above and returns, which leaves the spell's
        // end where it was.
        spellStarted = writeControl(calls_, fd, V4L2_CID_FOCUS_AUTO, 1);
    });
    if (spellStarted)
        stream_->writeControlLater(V4L2_CID_FOCUS_AUTO, 0, focusSpell);
}

std::vector<CameraControl> V4l2Camera::controls() {
    std::vector<CameraControl> found;
    onNode([&](int fd) { found = listControls(calls_, fd); });
    return found;
}

bool V4l2Camera::setControl(std::uint32_t id, int value) {
    bool written = false;
    onNode([&](int fd) { written = writeControl(calls_, fd, id, value); });
    return written;
}

// A false from withNode() leads to a brief open of the node. When that fails too, the callers keep
// their initial values: an empty list or false.
bool V4l2Camera::onNode(const std::function<void(int fd)>& call) {
    if (stream_ && stream_->withNode(call))
        return true;
    OpenedNode node(calls_, locateNode(calls_, node_));
    if (!node)
        return false;
    call(node.fd());
    return true;
}

} // namespace pixolancer
