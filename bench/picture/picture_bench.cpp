// The picture pipeline by hand: how often the automatic crop finds the page
// on generated desk scenes, and what page detection and the whole option
// chain cost on a 13-megapixel photograph, next to a bare JPEG encode of it.
#include "devices/document_scene.h"
#include "jpeg/jpeg_codec.h"
#include "picture/page_detector.h"
#include "picture/page_overlap.h"
#include "picture/photo_chain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

using namespace pixolancer;

namespace {

constexpr int sceneCount = 80;
constexpr double goodOverlap = 0.95;

bool insideFrame(const SceneSpec& setup) {
    for (const cv::Point2d& p : pageCorners(setup))
        if (p.x < 0 || p.y < 0 || p.x > setup.frame.width || p.y > setup.frame.height)
            return false;
    return true;
}

// Angles up to 30 degrees, perspective, both desks, shadows, hands.
SceneSpec randomScene(std::mt19937& rng, int index) {
    const auto uniform = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.seed = std::uint32_t(index + 1);
    setup.angleDegrees = uniform(-30, 30);
    setup.tiltX = uniform(-0.12, 0.12);
    setup.tiltY = uniform(-0.12, 0.12);
    setup.center = {uniform(0.45, 0.55), uniform(0.45, 0.55)};
    setup.deskColor = index % 2 ? kLightDesk : kDarkDesk;
    setup.deskTexture = uniform(0.3, 1.0);
    setup.unevenLight = uniform(0.0, 0.4);
    if (index % 3 == 1) {
        SceneShadow shadow;
        shadow.from = {0, uniform(0.1, 0.9)};
        shadow.to = {1, uniform(0.1, 0.9)};
        shadow.darkness = uniform(0.25, 0.5);
        setup.shadow = shadow;
    }
    if (index % 3 == 2 || index % 5 == 0) {
        SceneHand hand;
        hand.edge = std::uniform_int_distribution<int>(0, 3)(rng);
        hand.along = uniform(0.3, 0.7);
        hand.size = uniform(0.08, 0.14);
        setup.hand = hand;
    }
    setup.pageHeight = uniform(0.5, 0.9);
    while (!insideFrame(setup))
        setup.pageHeight *= 0.95;
    return setup;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Timing {
    double median;
    double fastest;
};

// Runs every task once per round, in turn, so that all of them meet the same
// load from whatever else runs on the machine.
std::vector<Timing> interleaved(int rounds, const std::vector<std::function<void()>>& tasks) {
    std::vector<std::vector<double>> ms(tasks.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < tasks.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            tasks[i]();
            ms[i].push_back(msSince(start));
        }
    std::vector<Timing> timings;
    for (const std::vector<double>& m : ms)
        timings.push_back({median(m), *std::min_element(m.begin(), m.end())});
    return timings;
}

ImageView viewOf(const cv::Mat& bgr) {
    return {bgr.data, bgr.cols, bgr.rows, bgr.step, PixelOrder::Bgr};
}

void measureCrop() {
    std::mt19937 rng(20240611);
    PageDetector detector;
    int good = 0, wholeKept = 0;
    std::vector<double> overlaps;
    for (int i = 0; i < sceneCount; ++i) {
        const SceneSpec setup = randomScene(rng, i);
        const RenderedScene scene = renderScene(setup);
        const std::optional<PageQuad> quad = detector.find(scene.bgr);
        const double overlap = quad ? pageOverlap(*quad, scene.corners) : 0;
        overlaps.push_back(overlap);
        wholeKept += !quad;
        good += overlap >= goodOverlap;
        if (overlap < goodOverlap)
            std::printf("  scene %2d: %s desk, angle %5.1f, tilt %5.2f/%5.2f%s%s: %s %.3f\n", i,
                        i % 2 ? "light" : "dark", setup.angleDegrees, setup.tiltX, setup.tiltY,
                        setup.shadow ? ", shadow" : "", setup.hand ? ", hand" : "",
                        quad ? "overlap" : "no page found", overlap);
    }
    std::sort(overlaps.begin(), overlaps.end());
    std::printf("automatic crop: %d of %d scenes with overlap >= %.2f (%.1f %%), page present "
                "but whole picture kept: %d; median overlap %.4f, worst %.4f\n",
                good, sceneCount, goodOverlap, 100.0 * good / sceneCount, wholeKept,
                overlaps[overlaps.size() / 2], overlaps.front());
}

void measureCost() {
    SceneSpec setup;
    setup.frame = {4208, 3120};
    setup.angleDegrees = 12;
    setup.tiltY = 0.06;
    setup.pageHeight = 0.85;
    setup.shadow = SceneShadow{};
    const cv::Mat frame = renderScene(setup).bgr;

    PageDetector detector;
    JpegWriter writer;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const JpegWriteOptions jpeg{40, 209, 209};

    PictureOptions compressed;
    compressed.cutType = CutType::Automatic;
    compressed.removeBackground = true;
    compressed.removeBlackEdge = true;
    compressed.rotateSteps = 1;
    compressed.quality = 40;
    compressed.compressed = true;
    PictureOptions fullSize = compressed;
    fullSize.compressed = false;
    cv::Mat photo;
    const auto chain = [&](const PictureOptions& options, bool encode) {
        return [&, encode] {
            processPhoto(frame, options, photo);
            if (encode)
                writer.encode(viewOf(photo), jpeg, &data, &size);
        };
    };
    const std::vector<Timing> ms =
        interleaved(9, {[&] { writer.encode(viewOf(frame), jpeg, &data, &size); },
                        [&] { (void)detector.find(frame); }, chain(compressed, false),
                        chain(compressed, true), chain(fullSize, false), chain(fullSize, true)});

    const Timing encode = ms[0];
    std::printf("4208x3120 frame, 9 interleaved rounds, %d OpenCV threads; median (fastest)\n"
                "  %-40s %7.1f ms (%5.1f)\n",
                cv::getNumThreads(), "bare JPEG encode at quality 40", encode.median,
                encode.fastest);
    const char* names[] = {"page detection", "all options, compressed",
                           "all options, compressed, then encoded", "all options, full size",
                           "all options, full size, then encoded"};
    for (int i = 0; i < 5; ++i)
        std::printf("  %-40s %7.1f ms (%5.1f)  %.2f x encode (%.2f)\n", names[i], ms[i + 1].median,
                    ms[i + 1].fastest, ms[i + 1].median / encode.median,
                    ms[i + 1].fastest / encode.fastest);
}

void measurePreview() {
    SceneSpec setup;
    setup.frame = {600, 500};
    setup.angleDegrees = -14;
    setup.deskColor = kLightDesk;
    setup.shadow = SceneShadow{};
    const cv::Mat frame = renderScene(setup).bgr;
    PictureOptions all;
    all.cutType = CutType::Automatic;
    all.removeBackground = true;
    all.removeBlackEdge = true;
    all.rotateSteps = 1;
    PictureOptions plain;
    cv::Mat shown;
    const std::vector<Timing> ms =
        interleaved(31, {[&] { processPreviewFrame(frame, plain, shown); },
                         [&] { processPreviewFrame(frame, all, shown); }});
    std::printf("live picture, 600x500: no options %.2f ms (%.2f), all options %.2f ms (%.2f); "
                "a frame every %.1f ms at 30 fps\n",
                ms[0].median, ms[0].fastest, ms[1].median, ms[1].fastest, 1000.0 / 30);
}

} // namespace

// Optional argument: the number of threads OpenCV may use.
int main(int argc, char** argv) {
    if (argc > 1)
        cv::setNumThreads(std::atoi(argv[1]));
    measureCrop();
    measurePreview();
    measureCost();
    return 0;
}
