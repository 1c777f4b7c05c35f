// The frame sizes a camera offers in the formats this library reads.
#pragma once

#include "devices/capture_device.h"
#include "video_node_calls.h"

#include <cstdint>
#include <vector>

namespace pixolancer {

// One size the camera can stream, in the most wanted format that has it.
struct FrameMode {
    Resolution size;
    std::uint32_t pixelFormat = 0;
};

// The sizes of the readable formats of the node open as `fd`: MJPEG first,
// then the raw formats; sizes within a format in the device's order; each size
// once. Step-wise ranges give the usual camera sizes inside them and their
// largest size.
std::vector<FrameMode> listFrameModes(VideoNodeCalls& calls, int fd);

} // namespace pixolancer
