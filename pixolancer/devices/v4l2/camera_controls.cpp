/*
 * Lists a camera's adjustable controls through V4L2 ioctls on an open descriptor, and reads,
 * writes or probes a single control by id. The listing walks from one id to the next, drops
 * controls that are disabled, read-only or of a type it can't represent, and fills in the current
 * value and the menu entries of those it keeps. Every ioctl goes through retryIoctl with the
 * caller's VideoNodeCalls, and no state is kept between calls.
 */
#include "camera_controls.h"

#include "video_node.h"

#include <algorithm>
#include <climits>
#include <linux/videodev2.h>
#include <string>

namespace pixolancer {

namespace {

// Bounds on what a driver's answers can make these loops do: camera menus
// have a handful of entries and cameras a few dozen controls.
constexpr std::int64_t mostMenuIndices = 256;
constexpr int mostControlQueries = 1024;

// The extended query reports 64-bit limits while CameraControl is filled with ints, so a maximum
// of 5000000000 becomes INT_MAX instead of wrapping.
int clampToInt(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Types outside these five, such as strings, bitmasks and 64-bit integers, give nullopt, which
// makes listControls leave the control out.
std::optional<CameraControl::Kind> kindOf(std::uint32_t type) {
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        return CameraControl::Kind::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
        return CameraControl::Kind::Boolean;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        return CameraControl::Kind::Menu;
    case V4L2_CTRL_TYPE_BUTTON:
        return CameraControl::Kind::Button;
    default:
        return std::nullopt;
    }
}

// Menu entries by index; drivers leave gaps for entries they do not support.
void listMenu(VideoNodeCalls& calls, int fd, const v4l2_query_ext_ctrl& query,
              CameraControl& control) {
    const std::int64_t first = std::clamp<std::int64_t>(query.minimum, 0, INT_MAX);
    // A menu claiming 0 to 100000 is asked for indices 0 to 255 only; a maximum below the minimum
    // gives no entries.
    const std::int64_t last = std::min<std::int64_t>(query.maximum, first + mostMenuIndices - 1);
    for (std::int64_t index = first; index <= last; ++index) {
        v4l2_querymenu item{};
        item.id = query.id;
        item.index = std::uint32_t(index);
        if (retryIoctl(calls, fd, VIDIOC_QUERYMENU, &item) != 0)
            continue;
        // Name and value share a union in v4l2_querymenu, so the control's type decides which one
        // holds the answer.
        std::string label = query.type == V4L2_CTRL_TYPE_INTEGER_MENU
                                ? std::to_string(item.value)
                                : fieldText(item.name, sizeof item.name);
        control.menuItems.emplace_back(int(index), std::move(label));
    }
}

bool queryControl(VideoNodeCalls& calls, int fd, std::uint32_t id, v4l2_query_ext_ctrl& query) {
    query = {};
    query.id = id;
    return retryIoctl(calls, fd, VIDIOC_QUERY_EXT_CTRL, &query) == 0 && query.id == id;
}

} // namespace

std::vector<CameraControl> listControls(VideoNodeCalls& calls, int fd) {
    std::vector<CameraControl> controls;
    v4l2_query_ext_ctrl query{};
    // The flag with id 0 asks for the first control there is.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    std::uint32_t previous = 0;
    // Each answer names a higher id than the one asked after; one that does
    // not would have the listing go round for ever.
    for (int asked = 0;
         asked < mostControlQueries && retryIoctl(calls, fd, VIDIOC_QUERY_EXT_CTRL, &query) == 0 &&
         query.id > previous;
         ++asked) {
        const std::uint32_t id = query.id;
        previous = id;
        const auto kind = kindOf(query.type);
        if (kind && (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) == 0) {
            CameraControl control;
            control.id = id;
            control.name = fieldText(query.name, sizeof query.name);
            control.kind = *kind;
            control.minimum = clampToInt(query.minimum);
            control.maximum = clampToInt(query.maximum);
            // A reported step of 0 becomes 1, so a control's step is at least 1.
            control.step = std::max(1, clampToInt(std::int64_t(query.step)));
            control.defaultValue = clampToInt(query.default_value);
            control.value = control.defaultValue;
            // Buttons and write-only controls have no value to read and keep the default, as does
            // a control whose read fails.
            if (*kind != CameraControl::Kind::Button &&
                (query.flags & V4L2_CTRL_FLAG_WRITE_ONLY) == 0)
                control.value = readControl(calls, fd, id).value_or(control.defaultValue);
            if (*kind == CameraControl::Kind::Menu)
                listMenu(calls, fd, query, control);
            controls.push_back(std::move(control));
        }
        // Runs for skipped controls too, or the walk would stop at the first one.
        query = {};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

std::optional<int> readControl(VideoNodeCalls& calls, int fd, std::uint32_t id) {
    v4l2_control control{};
    control.id = id;
    if (retryIoctl(calls, fd, VIDIOC_G_CTRL, &control) != 0)
        return std::nullopt;
    return control.value;
}

bool hasWritableControl(VideoNodeCalls& calls, int fd, std::uint32_t id) {
    v4l2_query_ext_ctrl query;
    return queryControl(calls, fd, id, query) &&
           (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) == 0;
}

// True means the driver accepted the request; it may have adjusted the value, so use readControl
// to learn what is in force.
bool writeControl(VideoNodeCalls& calls, int fd, std::uint32_t id, int value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return retryIoctl(calls, fd, VIDIOC_S_CTRL, &control) == 0;
}

} // namespace pixolancer
