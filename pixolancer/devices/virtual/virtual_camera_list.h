// The virtual cameras asked for in PIXOLANCER_VIRTUAL_CAMERAS: a comma-separated
// list of kinds, each giving one camera, in that order:
//   preview  "Virtual document camera", photographs taken from the live picture
//   still    "Virtual document camera (still)", photographs through a still pin
//   sequence "Virtual document camera (sequence)", pages coming and going by a
//            script (see page_sequence.h), photographs from the live picture
//   a path   a camera showing that picture file, named after the file
#pragma once

#include "devices/capture_device.h"

#include <memory>
#include <string_view>
#include <vector>

namespace pixolancer {

inline constexpr const char* kVirtualCamerasVariable = "PIXOLANCER_VIRTUAL_CAMERAS";

// Cameras for `kinds` (8-bit local encoding); a picture that cannot be read
// gives no camera.
std::vector<std::unique_ptr<CaptureDevice>> virtualCameras(std::string_view kinds);

std::vector<std::unique_ptr<CaptureDevice>> virtualCamerasFromEnvironment();

} // namespace pixolancer
