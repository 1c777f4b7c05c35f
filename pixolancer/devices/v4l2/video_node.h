// Finding and briefly opening video nodes.
#pragma once

#include "video_node_calls.h"

#include <cstddef>
#include <optional>
#include <string>

namespace pixolancer {

// What tells one camera's capture node from another's: its card name and the
// bus it hangs on, which stay when the camera is plugged back into the same
// port while its node number may change.
struct VideoNodeIdentity {
    std::string path;
    std::string card;
    std::string busInfo;
};

// A node opened for a short look (listing, controls), closed when this goes.
class OpenedNode {
public:
    OpenedNode(VideoNodeCalls& calls, const std::string& path);
    ~OpenedNode();
    OpenedNode(const OpenedNode&) = delete;
    OpenedNode& operator=(const OpenedNode&) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    VideoNodeCalls& calls_;
    int fd_;
};

// The text of a fixed-size name field of a V4L2 structure, which drivers
// need not end with a NUL when it is full.
std::string fieldText(const void* field, std::size_t capacity);

// The identity of the node open as `fd` when it captures video by streaming;
// empty for metadata, output and other nodes.
std::optional<VideoNodeIdentity> captureNodeIdentity(VideoNodeCalls& calls, int fd,
                                                     const std::string& path);

// The path where the camera is now: its known path while the same camera is
// there, else the first capture node with its card and bus; empty when gone.
std::string locateNode(VideoNodeCalls& calls, const VideoNodeIdentity& camera);

} // namespace pixolancer
