// The live picture of a real camera costs: MJPEG frames replayed through the
// V4L2 stream (decode scaled to the preview box, newest frame kept), against
// decoding the same frames at full size. Prints the share of one core each
// would use and the frames shown a second, for a 1920 x 1080 camera at 30
// frames a second (goal: all shown, at most 20 %) and a 4208 x 3120 one at 15
// (goal: at least 10 shown, at most 25 %).
#include "devices/document_scene.h"
#include "devices/v4l2/frame_conversion.h"
#include "devices/v4l2/v4l2_device_list.h"
#include "jpeg/jpeg_codec.h"
#include "session/option_store.h"
#include "session/preview_pipe.h"
#include "v4l2/document_camera.h"
#include "v4l2/test_frames.h"
#include "view/frame_slot.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>
#include <thread>

using namespace ombra_test;
using namespace std::chrono_literals;

namespace {

const cv::Size previewBox{585, 506};

struct Camera {
    cv::Size frameSize;
    int framesPerSecond;
    int frameCount; // recorded, then replayed over and over
    int decodeRounds;
    double goalShare;
    double goalShownPerSecond;
};

const Camera cameras[] = {
    {{1920, 1080}, 30, 30, 3, 0.20, 30 * 0.95},
    {{4208, 3120}, 15, 8, 2, 0.25, 10},
};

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

// Counts the frames and hands them on to the station's preview pipe, if any.
class CountingSink final : public pixolancer::FrameSink {
public:
    explicit CountingSink(pixolancer::FrameSink* next = nullptr) : next_(next) {}
    void previewFrame(const cv::Mat& bgr) override {
        size = bgr.size();
        ++frames;
        if (next_)
            next_->previewFrame(bgr);
    }
    void deviceLost() override {}
    std::atomic<int> frames{0};
    cv::Size size;

private:
    pixolancer::FrameSink* next_;
};

struct StreamCost {
    double share = 0; // of one core
    double seconds = 0;
    int shown = 0;
};

// Streams the replayed camera into `sink` and measures the whole process's CPU
// time over wall time; the main thread only sleeps meanwhile.
StreamCost streamCost(pixolancer::CaptureDevice& camera, cv::Size frameSize, CountingSink& sink) {
    if (!camera.start({frameSize.width, frameSize.height}, previewBox, &sink)) {
        std::fprintf(stderr, "the replayed camera did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(1s); // buffers grown, caches warm
    const int framesBefore = sink.frames;
    const double cpuBefore = processCpuSeconds();
    const double wallBefore = wallSeconds();
    std::this_thread::sleep_for(8s);
    StreamCost cost;
    cost.seconds = wallSeconds() - wallBefore;
    cost.share = (processCpuSeconds() - cpuBefore) / cost.seconds;
    cost.shown = sink.frames - framesBefore;
    return cost;
}

// Frames of a page on a desk, as a document camera sends them: 4:2:2 MJPEG
// without Huffman tables, a little different each time.
std::vector<ReplayedEvent> recordedFrames(cv::Size frameSize, int frameCount, double* meanBytes) {
    std::vector<ReplayedEvent> events;
    double bytes = 0;
    for (int i = 0; i < frameCount; ++i) {
        pixolancer::SceneSpec setup;
        setup.frame = frameSize;
        setup.angleDegrees = 2.0 + 0.05 * i;
        setup.seed = std::uint32_t(i + 1);
        const cv::Mat picture = pixolancer::renderScene(setup).bgr;
        events.push_back({withoutHuffmanTables(encodeMjpeg(picture, 85)), 0, Unplug::None});
        bytes += double(events.back().frame.size());
    }
    *meanBytes = bytes / frameCount;
    return events;
}

// CPU seconds per frame of decoding every frame `rounds` times on this
// thread at the scale that covers `atLeast` (empty: full size), then scaling
// the picture to `shownAt` when that is not empty.
double decodeCost(const std::vector<ReplayedEvent>& events, cv::Size atLeast, cv::Size shownAt,
                  int rounds, cv::Size* decoded) {
    pixolancer::JpegReader reader;
    pixolancer::PixelBuffer out;
    cv::Mat shown;
    const double start = threadCpuSeconds();
    for (int round = 0; round < rounds; ++round) {
        for (const ReplayedEvent& event : events) {
            if (!reader.decode(event.frame.data(), event.frame.size(), atLeast.width,
                               atLeast.height, pixolancer::PixelOrder::Bgr, out))
                std::fprintf(stderr, "a frame did not decode\n");
            if (!shownAt.empty())
                cv::resize(cv::Mat(out.height, out.width, CV_8UC3, out.bytes.data(), out.stride),
                           shown, shownAt, 0, 0, cv::INTER_AREA);
        }
    }
    *decoded = {out.width, out.height};
    return (threadCpuSeconds() - start) / double(rounds * events.size());
}

// Measures one camera; true when its goals are met.
bool measure(const Camera& c) {
    const cv::Size frameSize = c.frameSize;
    const int framesPerSecond = c.framesPerSecond;
    double meanBytes = 0;
    std::vector<ReplayedEvent> events = recordedFrames(frameSize, c.frameCount, &meanBytes);
    std::printf("\n%d recorded frames, %dx%d MJPEG 4:2:2 without Huffman tables, %.0f KiB each, "
                "%d a second\n",
                c.frameCount, frameSize.width, frameSize.height, meanBytes / 1024, framesPerSecond);

    cv::Size fullSize;
    cv::Size scaledSize;
    const cv::Size fit = pixolancer::fitInBox(frameSize.width, frameSize.height, previewBox);
    const double fullCost = decodeCost(events, {}, {}, c.decodeRounds, &fullSize);
    const double fullShownCost = decodeCost(events, {}, fit, c.decodeRounds, &fullSize);
    const double scaledCost = decodeCost(events, fit, {}, c.decodeRounds, &scaledSize);

    ReplayedNode node = documentCamera();
    node.events = events;
    node.repeatEvents = true;
    node.frameInterval = std::chrono::microseconds(1'000'000 / framesPerSecond);
    ReplayedVideoNodes nodes({node});
    auto found = pixolancer::enumerateV4l2Devices(nodes);
    if (found.size() != 1)
        return false;
    pixolancer::CaptureDevice& camera = *found[0];

    CountingSink bare;
    const StreamCost stream = streamCost(camera, frameSize, bare);
    cv::Mat photo;
    const bool photographed = camera.grabFullFrame(photo, 1s);
    camera.stop();

    // The same with the station's preview pipe behind it: picture options at
    // their defaults, then scaled into the box.
    pixolancer::OptionStore options;
    auto slot = std::make_shared<pixolancer::FrameSlot>();
    slot->setBoxSize(previewBox);
    pixolancer::PreviewPipe pipe(options, slot);
    CountingSink piped(&pipe);
    const StreamCost withPipe = streamCost(camera, frameSize, piped);
    camera.stop();

    const double streamShare = stream.share;
    const double fullShare = fullCost * framesPerSecond;
    const double shownPerSecond = withPipe.shown / withPipe.seconds;
    std::printf("live picture through the V4L2 stream: %.1f %% of one core "
                "(%d frames shown in %.1f s, %.1f per second, at %dx%d)\n",
                100 * streamShare, stream.shown, stream.seconds, stream.shown / stream.seconds,
                bare.size.width, bare.size.height);
    std::printf("  with the station's preview pipe behind it: %.1f %% of one core "
                "(%.1f frames per second)\n",
                100 * withPipe.share, shownPerSecond);
    std::printf("decode alone at preview scale (%dx%d): %.2f ms a frame, %.1f %% of one core "
                "at %d fps\n",
                scaledSize.width, scaledSize.height, 1000 * scaledCost,
                100 * scaledCost * framesPerSecond, framesPerSecond);
    std::printf("reference, full-size decode (%dx%d): %.2f ms a frame, %.1f %% of one core at "
                "%d fps\n",
                fullSize.width, fullSize.height, 1000 * fullCost, 100 * fullShare, framesPerSecond);
    std::printf("reference, full-size decode scaled to the box (%dx%d): %.2f ms a frame, %.1f "
                "%% of one core at %d fps\n",
                fit.width, fit.height, 1000 * fullShownCost, 100 * fullShownCost * framesPerSecond,
                framesPerSecond);
    std::printf("live picture / full-size decode: %.2f, / full-size decode scaled: %.2f\n",
                withPipe.share / fullShare, withPipe.share / (fullShownCost * framesPerSecond));
    const bool met = withPipe.share <= c.goalShare && shownPerSecond >= c.goalShownPerSecond;
    std::printf("goal, at most %.0f %% of one core with at least %.0f frames shown a second: %s\n",
                100 * c.goalShare, c.goalShownPerSecond, met ? "met" : "NOT met");
    std::printf("photograph from the newest frame: %s (%dx%d)\n", photographed ? "yes" : "no",
                photo.cols, photo.rows);
    return met;
}

} // namespace

int main() {
    bool met = true;
    for (const Camera& camera : cameras)
        met = measure(camera) && met;
    return met ? 0 : 2;
}
