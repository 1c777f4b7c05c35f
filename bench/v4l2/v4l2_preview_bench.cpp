// The live picture of a real camera costs: 1920 x 1080 MJPEG frames replayed
// at 30 frames a second through the V4L2 stream (decode scaled to the
// preview box, newest frame kept), against decoding the same frames at full
// size. Prints the share of one core each would use.
#include "devices/document_scene.h"
#include "devices/v4l2/frame_conversion.h"
#include "devices/v4l2/v4l2_device_list.h"
#include "jpeg/jpeg_codec.h"
#include "v4l2/document_camera.h"
#include "v4l2/test_frames.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>

using namespace ombra_test;
using namespace std::chrono_literals;

namespace {

constexpr int frameCount = 30;
constexpr int framesPerSecond = 30;
const cv::Size frameSize{1920, 1080};
const cv::Size previewBox{585, 506};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class CountingSink final : public pixolancer::FrameSink {
public:
    void previewFrame(const cv::Mat& bgr) override {
        size = bgr.size();
        ++frames;
    }
    void deviceLost() override { lost = true; }
    std::atomic<int> frames{0};
    std::atomic<bool> lost{false};
    cv::Size size;
};

// Frames of a page on a desk, as a document camera sends them: 4:2:2 MJPEG
// without Huffman tables, a little different each time.
std::vector<ReplayedEvent> recordedFrames(double* meanBytes) {
    std::vector<ReplayedEvent> events;
    double bytes = 0;
    for (int i = 0; i < frameCount; ++i) {
        pixolancer::SceneSpec spec;
        spec.frame = frameSize;
        spec.angleDegrees = 2.0 + 0.05 * i;
        spec.seed = std::uint32_t(i + 1);
        const cv::Mat picture = pixolancer::renderScene(spec).bgr;
        events.push_back({withoutHuffmanTables(encodeMjpeg(picture, 85)), 0, Unplug::None});
        bytes += double(events.back().frame.size());
    }
    *meanBytes = bytes / frameCount;
    return events;
}

// CPU seconds per frame of decoding every frame `rounds` times on this thread.
double decodeCost(const std::vector<ReplayedEvent>& events, cv::Size box, int rounds,
                  cv::Size* decoded) {
    pixolancer::JpegReader reader;
    pixolancer::PixelBuffer out;
    const double start = threadCpuSeconds();
    for (int round = 0; round < rounds; ++round) {
        for (const ReplayedEvent& event : events) {
            if (!reader.decode(event.frame.data(), event.frame.size(), box.width, box.height,
                               pixolancer::PixelOrder::Bgr, out))
                std::fprintf(stderr, "a frame did not decode\n");
        }
    }
    *decoded = {out.width, out.height};
    return (threadCpuSeconds() - start) / double(rounds * events.size());
}

} // namespace

int main() {
    double meanBytes = 0;
    std::vector<ReplayedEvent> events = recordedFrames(&meanBytes);
    std::printf("%d recorded frames, %dx%d MJPEG 4:2:2 without Huffman tables, %.0f KiB each\n",
                frameCount, frameSize.width, frameSize.height, meanBytes / 1024);

    cv::Size fullSize;
    cv::Size scaledSize;
    const double fullCost = decodeCost(events, {0, 0}, 3, &fullSize);
    const double scaledCost =
        decodeCost(events, pixolancer::fitInBox(frameSize.width, frameSize.height, previewBox), 3,
                   &scaledSize);

    ReplayedNode node = documentCamera();
    node.events = events;
    node.repeatEvents = true;
    node.frameInterval = std::chrono::microseconds(1'000'000 / framesPerSecond);
    ReplayedVideoNodes nodes({node});
    auto cameras = pixolancer::enumerateV4l2Devices(nodes);
    CountingSink sink;
    if (cameras.size() != 1 ||
        !cameras[0]->start({frameSize.width, frameSize.height}, previewBox, &sink)) {
        std::fprintf(stderr, "the replayed camera did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(1s); // buffers grown, caches warm
    const int framesBefore = sink.frames;
    const double cpuBefore = processCpuSeconds();
    const double wallBefore = wallSeconds();
    std::this_thread::sleep_for(10s);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = wallSeconds() - wallBefore;
    const int shown = sink.frames - framesBefore;
    cv::Mat photo;
    const bool photographed = cameras[0]->grabFullFrame(photo, 1s);
    cameras[0]->stop();

    const double streamShare = cpu / wall;
    const double fullShare = fullCost * framesPerSecond;
    std::printf("live picture through the V4L2 stream: %.1f %% of one core "
                "(%d frames shown in %.1f s, %.1f per second, at %dx%d)\n",
                100 * streamShare, shown, wall, shown / wall, sink.size.width, sink.size.height);
    std::printf("decode alone at preview scale (%dx%d): %.2f ms a frame, %.1f %% of one core "
                "at %d fps\n",
                scaledSize.width, scaledSize.height, 1000 * scaledCost,
                100 * scaledCost * framesPerSecond, framesPerSecond);
    std::printf("reference, full-size decode (%dx%d): %.2f ms a frame, %.1f %% of one core at "
                "%d fps\n",
                fullSize.width, fullSize.height, 1000 * fullCost, 100 * fullShare, framesPerSecond);
    std::printf("live picture / full-size decode: %.2f   goal: under 25 %% of one core: %s\n",
                streamShare / fullShare, streamShare < 0.25 ? "met" : "NOT met");
    std::printf("photograph from the newest frame: %s (%dx%d)\n", photographed ? "yes" : "no",
                photo.cols, photo.rows);
    return 0;
}
