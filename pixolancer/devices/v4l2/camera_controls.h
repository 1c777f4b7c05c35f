// The camera's own controls (brightness, focus, white balance...) as the
// driver lists them, addressed by their numeric ids.
#pragma once

#include "devices/capture_device.h"
#include "video_node_calls.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pixolancer {

// The controls a user can change: integers, on/off, menus and buttons, with
// their current values. Disabled, read-only and class-heading entries are left
// out, as are the types a settings window cannot show.
std::vector<CameraControl> listControls(VideoNodeCalls& calls, int fd);

// The control's current value; empty when the camera has no such control or
// does not tell it.
std::optional<int> readControl(VideoNodeCalls& calls, int fd, std::uint32_t id);

// True when the camera has the control and it can be written.
bool hasWritableControl(VideoNodeCalls& calls, int fd, std::uint32_t id);

bool writeControl(VideoNodeCalls& calls, int fd, std::uint32_t id, int value);

} // namespace pixolancer
