// The answers of a typical 13-megapixel UVC document camera: MJPEG up to
// 4208 x 3120, YUYV at small sizes, the UVC control set.
#pragma once

#include "replayed_video_nodes.h"

#include <string>

namespace ombra_test {

inline constexpr const char* documentCameraCard = "USB Document Camera";

ReplayedNode documentCamera(const std::string& path = "/dev/video0");

// Its metadata node, which carries no pictures.
ReplayedNode metadataNode(const std::string& path = "/dev/video1");

} // namespace ombra_test
