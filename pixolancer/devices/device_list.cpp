/*
 * Puts the V4L2 cameras behind the virtual ones, so each virtual camera moves the real cameras'
 * positions up by one.
 */
#include "devices/capture_device.h"
#include "devices/v4l2/v4l2_device_list.h"
#include "devices/virtual/virtual_camera_list.h"

namespace pixolancer {

std::vector<std::unique_ptr<CaptureDevice>> enumerateDevices() {
    std::vector<std::unique_ptr<CaptureDevice>> devices = virtualCamerasFromEnvironment();
    for (auto& camera : enumerateV4l2Devices())
        devices.push_back(std::move(camera));
    return devices;
}

} // namespace pixolancer
