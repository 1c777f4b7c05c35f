// What hands-free shooting costs on top of the live picture: one pass of the
// sequence camera's script (pages sliding, a hand, pages lying still, an
// empty desk) at the size a 1080p camera at 30 fps and a 13-megapixel camera
// at 15 fps deliver into the preview box, through the live picture's pipe
// with the stillness watch off (the reference) and on, interleaved round by
// round. Prints the watch's cost per frame, its share of a core at the
// camera's rate, and its ratio to the live picture, for no crop (the page
// looked for only while the picture settles) and automatic crop (the page
// already looked for on every frame).
#include "devices/v4l2/frame_conversion.h"
#include "devices/virtual/page_sequence.h"
#include "measurement.h"
#include "session/preview_pipe.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace pixolancer;

namespace {

constexpr int kRounds = 5;
const cv::Size kPreviewBox{585, 506};
constexpr double kGoalShare = 0.03;

struct Camera {
    const char* name;
    Resolution resolution;
    int framesPerSecond;
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU milliseconds per frame of one pass through a fresh pipe.
double passCost(const std::vector<cv::Mat>& frames, CutType cut, bool watching, int fps,
                int* settled) {
    OptionStore options;
    options.change([cut](PictureOptions& o) { o.cutType = cut; });
    auto slot = std::make_shared<FrameSlot>();
    slot->setBoxSize(kPreviewBox);
    slot->setWatching(watching);
    PreviewPipe pipe(options, slot);
    const auto period = std::chrono::microseconds(1'000'000 / fps);
    const auto start = StillnessWatch::Clock::time_point{};
    const double before = threadCpuSeconds();
    for (size_t i = 0; i < frames.size(); ++i)
        pipe.previewFrameAt(frames[i], start + int(i) * period);
    const double cost = (threadCpuSeconds() - before) * 1000 / double(frames.size());
    *settled = slot->takeSettledPages();
    return cost;
}

} // namespace

int main() {
    const Camera cameras[] = {{"1080p at 30 fps", {1920, 1080}, 30},
                              {"13 MP at 15 fps", {4208, 3120}, 15}};
    bool met = true;
    for (const Camera& camera : cameras) {
        const cv::Size live =
            fitInBox(camera.resolution.width, camera.resolution.height, kPreviewBox);
        // The script plays at its own 20 frames a second; here each of its
        // frames stands for one of the camera's, so the mix of moving,
        // settling and resting is the same at either rate.
        PageSequence sequence(standardSequence());
        std::vector<cv::Mat> frames(size_t(sequenceFrames(standardSequence())));
        for (size_t i = 0; i < frames.size(); ++i)
            sequence.draw(live, i, frames[i]);
        std::printf("%s: live frames %dx%d, %zu frames a pass\n", camera.name, live.width,
                    live.height, frames.size());

        for (const CutType cut : {CutType::Whole, CutType::Automatic}) {
            std::vector<double> reference, watched, ratios;
            int settledOff = 0, settledOn = 0;
            for (int round = 0; round < kRounds; ++round) {
                const double off =
                    passCost(frames, cut, false, camera.framesPerSecond, &settledOff);
                const double on = passCost(frames, cut, true, camera.framesPerSecond, &settledOn);
                reference.push_back(off);
                watched.push_back(on - off);
                ratios.push_back((on - off) / off);
            }
            const double perFrame = bench::median(watched);
            const double share = perFrame / 1000 * camera.framesPerSecond;
            met = met && share < kGoalShare;
            std::printf(
                "  %-14s live picture %.2f ms a frame (reference); watch %+.3f ms a frame, "
                "%.2f %% of a core at %d fps, watch / live picture %.3f; pages settled "
                "%d\n",
                cut == CutType::Whole ? "no crop:" : "automatic crop:", bench::median(reference),
                perFrame, 100 * share, camera.framesPerSecond, bench::median(ratios), settledOn);
        }
    }
    std::printf("goal, the watch under %.0f %% of a core on top of the live picture: %s\n",
                100 * kGoalShare, met ? "met" : "NOT met");
    return 0;
}
