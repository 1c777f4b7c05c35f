/*
 * Describes a camera and its metadata node as plain data for ReplayedVideoNodes to play back, and
 * fetches the one camera that the V4L2 enumeration under test finds among such nodes. No events
 * are set here; a test that wants pictures adds them.
 */
#include "document_camera.h"

#include "devices/v4l2/v4l2_device_list.h"

namespace ombra_test {

ReplayedNode documentCamera(const std::string& path) {
    ReplayedNode camera;
    camera.path = path;
    camera.card = documentCameraCard;
    // MJPEG at 4208 x 3120 stands first, so the replay settles on it when asked for something not
    // offered, such as YUYV at 1920 x 1080.
    camera.formats = {
        {V4L2_PIX_FMT_MJPEG,
         {{4208, 3120},
          {3264, 2448},
          {2592, 1944},
          {2048, 1536},
          {1920, 1080},
          {1600, 1200},
          {1280, 720},
          {1024, 768},
          {640, 480}},
         std::nullopt},
        {V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}, {320, 240}, {160, 120}}, std::nullopt},
    };
    const std::uint32_t ro = V4L2_CTRL_FLAG_READ_ONLY;
    const std::uint32_t inactive = V4L2_CTRL_FLAG_INACTIVE;
    // The numbers are minimum, maximum, step and default, followed by flags, menu and current
    // value. Contrast has the default 32 but stands at 40; Brightness names no current value, so
    // reading it gives its default 0. Empty menu texts are gaps: Auto Exposure answers for items 1
    // and 3 and refuses 0 and 2. Ids may stand in any order, as ReplayedVideoNodes sorts them.
    camera.controls = {
        {V4L2_CID_USER_CLASS, "User Controls", V4L2_CTRL_TYPE_CTRL_CLASS, 0, 0, 0, 0,
         ro | V4L2_CTRL_FLAG_WRITE_ONLY},
        {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0},
        {V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 95, 1, 32, 0, {}, 40},
        {V4L2_CID_HUE, "Hue", V4L2_CTRL_TYPE_INTEGER, -2000, 2000, 1, 0, V4L2_CTRL_FLAG_DISABLED},
        {V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1,
         1},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         "Power Line Frequency",
         V4L2_CTRL_TYPE_MENU,
         0,
         2,
         1,
         1,
         0,
         {"Disabled", "50 Hz", "60 Hz"},
         2},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White Balance Temperature", V4L2_CTRL_TYPE_INTEGER,
         2800, 6500, 10, 4600, inactive},
        {V4L2_CID_CAMERA_CLASS, "Camera Controls", V4L2_CTRL_TYPE_CTRL_CLASS, 0, 0, 0, 0,
         ro | V4L2_CTRL_FLAG_WRITE_ONLY},
        {V4L2_CID_EXPOSURE_AUTO,
         "Auto Exposure",
         V4L2_CTRL_TYPE_MENU,
         0,
         3,
         1,
         3,
         0,
         {"", "Manual Mode", "", "Aperture Priority Mode"}},
        {V4L2_CID_PAN_RESET, "Pan, Reset", V4L2_CTRL_TYPE_BUTTON, 0, 0, 0, 0,
         V4L2_CTRL_FLAG_WRITE_ONLY},
        {V4L2_CID_FOCUS_ABSOLUTE, "Focus, Absolute", V4L2_CTRL_TYPE_INTEGER, 0, 1023, 1, 68,
         inactive},
        {V4L2_CID_FOCUS_AUTO, "Focus, Automatic Continuous", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1},
        {V4L2_CID_CAMERA_ORIENTATION,
         "Camera Orientation",
         V4L2_CTRL_TYPE_MENU,
         0,
         2,
         1,
         2,
         ro,
         {"Front", "Back", "External"}},
        {V4L2_CID_CAMERA_CLASS_BASE + 0x40, "Pixel Clock", V4L2_CTRL_TYPE_INTEGER64, 0, 1000, 1, 0},
    };
    return camera;
}

ReplayedNode metadataNode(const std::string& path) {
    ReplayedNode node;
    node.path = path;
    node.card = documentCameraCard;
    // Video capture is not among the node's own capabilities, which is how a reader can tell it
    // from the camera of the same card name.
    node.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    node.formats = {{v4l2_fourcc('U', 'V', 'C', 'H'), {}, std::nullopt}};
    return node;
}

std::unique_ptr<pixolancer::CaptureDevice> onlyCamera(ReplayedVideoNodes& nodes) {
    auto cameras = pixolancer::enumerateV4l2Devices(nodes);
    return cameras.size() == 1 ? std::move(cameras.front()) : nullptr;
}

} // namespace ombra_test
