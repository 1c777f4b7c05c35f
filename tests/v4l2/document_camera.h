// The answers of a typical 13-megapixel UVC document camera: MJPEG up to
// 4208 x 3120, YUYV at small sizes, the UVC control set.
#pragma once

#include "replayed_video_nodes.h"

#include <memory>
#include <string>

namespace ombra_test {

inline constexpr const char* documentCameraCard = "USB Document Camera";

ReplayedNode documentCamera(const std::string& path = "/dev/video0");

// Its metadata node, which carries no pictures.
ReplayedNode metadataNode(const std::string& path = "/dev/video1");

// The one camera listed from `nodes`; null when there is not exactly one.
std::unique_ptr<pixolancer::CaptureDevice> onlyCamera(ReplayedVideoNodes& nodes);

} // namespace ombra_test
