// MJPEG frames as a camera's driver hands them over, through the whole V4L2
// path: a replayed camera streams them, the live picture shows what decodes,
// and a photograph is taken from the newest. The first byte says how many
// frames the rest is cut into and which of them the driver marks as damaged.
#include "v4l2/document_camera.h"
#include "v4l2/recording_sink.h"

#include <chrono>
#include <linux/videodev2.h>

using namespace ombra_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t frames = 1 + data[0] % 4;
    const std::uint8_t damaged = data[0] >> 4;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = (size - 1) / frames;

    ReplayedNode node = documentCamera();
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* start = bytes + i * length;
        const std::size_t taken = i + 1 == frames ? size - 1 - i * length : length;
        node.events.push_back({{start, start + taken},
                               (damaged >> i) & 1 ? std::uint32_t(V4L2_BUF_FLAG_ERROR) : 0u,
                               Unplug::None});
    }
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    RecordingSink sink;
    if (!camera || !camera->start({640, 480}, {320, 240}, &sink))
        std::abort();
    nodes.waitUntilReplayed(std::chrono::seconds(10));
    cv::Mat photo;
    if (camera->grabFullFrame(photo, std::chrono::milliseconds(1)) &&
        (photo.cols > 640 || photo.rows > 480))
        std::abort(); // never larger than the stream
    camera->stop();
    return 0;
}
