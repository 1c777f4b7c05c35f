#include "v4l2_device_list.h"

#include "frame_modes.h"
#include "v4l2_camera.h"
#include "video_node.h"
#include "video_node_calls.h"

namespace pixolancer {

std::vector<std::unique_ptr<CaptureDevice>> enumerateV4l2Devices() {
    return enumerateV4l2Devices(systemVideoNodeCalls());
}

std::vector<std::unique_ptr<CaptureDevice>> enumerateV4l2Devices(VideoNodeCalls& calls) {
    std::vector<std::unique_ptr<CaptureDevice>> cameras;
    for (const std::string& path : calls.nodePaths()) {
        OpenedNode node(calls, path);
        if (!node)
            continue;
        auto identity = captureNodeIdentity(calls, node.fd(), path);
        if (!identity)
            continue; // metadata and other nodes that deliver no pictures
        std::vector<FrameMode> modes = listFrameModes(calls, node.fd());
        if (modes.empty())
            continue; // only formats this library cannot read (H.264 and the like)
        cameras.push_back(
            std::make_unique<V4l2Camera>(calls, std::move(*identity), std::move(modes)));
    }
    return cameras;
}

} // namespace pixolancer
