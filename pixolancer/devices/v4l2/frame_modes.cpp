/*
 * Asks the driver which pixel formats it has, drops those the converter cannot read, and sorts the
 * rest by preference. Each format's sizes are then listed in that order and merged into one list,
 * where the first format to offer a size keeps it. Nothing is stored between calls, and a node
 * that reports no readable format gives an empty list.
 */
#include "frame_modes.h"

#include "frame_conversion.h"

#include <algorithm>
#include <array>
#include <linux/videodev2.h>

namespace pixolancer {

namespace {

// Bounds on the listing loops, which end only when the driver says so.
constexpr std::uint32_t mostFormats = 64;
constexpr std::uint32_t mostSizes = 256;

// Sizes offered from a step-wise range, as cameras commonly have them.
constexpr std::array<Resolution, 14> usualSizes = {{{320, 240},
                                                    {640, 480},
                                                    {800, 600},
                                                    {1024, 768},
                                                    {1280, 720},
                                                    {1280, 960},
                                                    {1600, 1200},
                                                    {1920, 1080},
                                                    {2048, 1536},
                                                    {2592, 1944},
                                                    {3264, 2448},
                                                    {3840, 2160},
                                                    {4096, 3072},
                                                    {4208, 3120}}};

// Steps count from the minimum, not from zero: with minimum 176 and step 32, 640 is refused
// because 464 leaves 16 over. The range check comes first so that the unsigned subtraction cannot
// wrap. A step of 0 or 1 admits every value in range, which also avoids a division by zero.
bool fitsSteps(int value, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t step) {
    if (value < int(minimum) || value > int(maximum))
        return false;
    return step <= 1 || (std::uint32_t(value) - minimum) % step == 0;
}

std::vector<Resolution> listSizes(VideoNodeCalls& calls, int fd, std::uint32_t pixelFormat) {
    std::vector<Resolution> sizes;
    v4l2_frmsizeenum size{};
    size.pixel_format = pixelFormat;
    // Any failed call ends the listing, so a format whose first query fails simply adds no sizes.
    for (size.index = 0;
         size.index < mostSizes && retryIoctl(calls, fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0;
         ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({int(size.discrete.width), int(size.discrete.height)});
            continue;
        }
        // Step-wise and continuous ranges come as a single entry.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        for (const Resolution& usual : usualSizes) {
            if (fitsSteps(usual.width, range.min_width, range.max_width, range.step_width) &&
                fitsSteps(usual.height, range.min_height, range.max_height, range.step_height))
                sizes.push_back(usual);
        }
        // This may repeat a usual size just added, such as 1920x1080 when that is the maximum;
        // listFrameModes drops the repeat.
        sizes.push_back({int(range.max_width), int(range.max_height)});
        break;
    }
    return sizes;
}

} // namespace

std::vector<FrameMode> listFrameModes(VideoNodeCalls& calls, int fd) {
    std::vector<std::uint32_t> formats;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0;
         format.index < mostFormats && retryIoctl(calls, fd, VIDIOC_ENUM_FMT, &format) == 0;
         ++format.index) {
        // Unreadable formats rank -1 and would sort ahead of the most wanted one if kept.
        if (formatPreference(format.pixelformat) >= 0)
            formats.push_back(format.pixelformat);
    }
    std::stable_sort(formats.begin(), formats.end(), [](std::uint32_t a, std::uint32_t b) {
        return formatPreference(a) < formatPreference(b);
    });

    std::vector<FrameMode> modes;
    for (const std::uint32_t pixelFormat : formats) {
        for (const Resolution& size : listSizes(calls, fd, pixelFormat)) {
            // With 1280x720 in both MJPEG and YUYV, the MJPEG entry is already here and the YUYV
            // one is skipped.
            const bool known = std::any_of(modes.begin(), modes.end(), [&](const FrameMode& mode) {
                return mode.size == size;
            });
            if (!known && size.width > 0 && size.height > 0)
                modes.push_back({size, pixelFormat});
        }
    }
    return modes;
}

} // namespace pixolancer
