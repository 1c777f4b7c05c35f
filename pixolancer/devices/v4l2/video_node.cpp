/*
 * Recognises a camera by what its driver reports, so that it can be found again after its node
 * number has changed. identityAt() opens a node, has captureNodeIdentity() query it and closes it
 * again; locateNode() compares the answers with the identity it was given.
 */
#include "video_node.h"

#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>

namespace pixolancer {

namespace {

// The path is left out on purpose: it is the part that may change. Two cameras of one model still
// differ by their bus.
bool isSameCamera(const VideoNodeIdentity& a, const VideoNodeIdentity& b) {
    return a.card == b.card && a.busInfo == b.busInfo;
}

std::optional<VideoNodeIdentity> identityAt(VideoNodeCalls& calls, const std::string& path) {
    OpenedNode node(calls, path);
    if (!node)
        return std::nullopt;
    return captureNodeIdentity(calls, node.fd(), path);
}

} // namespace

std::string fieldText(const void* field, std::size_t capacity) {
    const char* text = static_cast<const char*>(field);
    // strnlen stops at the capacity, so a full field without a NUL is not read past its end.
    return {text, strnlen(text, capacity)};
}

// An empty path counts as a failed open, so the result of locateNode() can be passed in unchecked.
OpenedNode::OpenedNode(VideoNodeCalls& calls, const std::string& path)
    : calls_(calls), fd_(path.empty() ? -1 : calls.open(path, O_RDWR | O_NONBLOCK)) {}

OpenedNode::~OpenedNode() {
    if (fd_ >= 0)
        calls_.close(fd_);
}

std::optional<VideoNodeIdentity> captureNodeIdentity(VideoNodeCalls& calls, int fd,
                                                     const std::string& path) {
    v4l2_capability capability{};
    if (retryIoctl(calls, fd, VIDIOC_QUERYCAP, &capability) != 0)
        return std::nullopt;
    // The node's own capabilities, not those of the whole device it belongs to.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                                   ? capability.device_caps
                                   : capability.capabilities;
    // Both bits are required: a node that captures but cannot stream is turned away like one that
    // does not capture.
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0)
        return std::nullopt;
    return VideoNodeIdentity{path, fieldText(capability.card, sizeof capability.card),
                             fieldText(capability.bus_info, sizeof capability.bus_info)};
}

std::string locateNode(VideoNodeCalls& calls, const VideoNodeIdentity& camera) {
    if (const auto there = identityAt(calls, camera.path); there && isSameCamera(*there, camera))
        return camera.path;
    for (const std::string& path : calls.nodePaths()) {
        // Already asked above, so it is not opened a second time.
        if (path == camera.path)
            continue;
        if (const auto there = identityAt(calls, path); there && isSameCamera(*there, camera))
            return path;
    }
    return {};
}

} // namespace pixolancer
