// The real cameras present now, found through V4L2.
#pragma once

#include "devices/capture_device.h"

#include <memory>
#include <vector>

namespace pixolancer {

class VideoNodeCalls;

// The video-capture nodes of this machine with a format this library reads,
// in node order, named by their card names.
std::vector<std::unique_ptr<CaptureDevice>> enumerateV4l2Devices();
// The same through `calls`, which must outlive the cameras.
std::vector<std::unique_ptr<CaptureDevice>> enumerateV4l2Devices(VideoNodeCalls& calls);

} // namespace pixolancer
