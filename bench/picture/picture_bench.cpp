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
#include <functional>
#include <random>
#include <vector>

using namespace pixolancer;

namespace {

constexpr int sceneCount = 80;
constexpr double goodOverlap = 0.95;

bool insideFrame(const SceneSpec& spec) {
    for (const cv::Point2d& p : pageCorners(spec))
        if (p.x < 0 || p.y < 0 || p.x > spec.frame.width || p.y > spec.frame.height)
            return false;
    return true;
}

// Angles up to 30 degrees, perspective, both desks, shadows, hands.
SceneSpec randomScene(std::mt19937& rng, int index) {
    const auto uniform = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    SceneSpec spec;
    spec.frame = {1280, 960};
    spec.seed = std::uint32_t(index + 1);
    spec.angleDegrees = uniform(-30, 30);
    spec.tiltX = uniform(-0.12, 0.12);
    spec.tiltY = uniform(-0.12, 0.12);
    spec.center = {uniform(0.45, 0.55), uniform(0.45, 0.55)};
    spec.deskColor = index % 2 ? kLightDesk : kDarkDesk;
    spec.deskTexture = uniform(0.3, 1.0);
    spec.unevenLight = uniform(0.0, 0.4);
    if (index % 3 == 1) {
        SceneShadow shadow;
        shadow.from = {0, uniform(0.1, 0.9)};
        shadow.to = {1, uniform(0.1, 0.9)};
        shadow.darkness = uniform(0.25, 0.5);
        spec.shadow = shadow;
    }
    if (index % 3 == 2 || index % 5 == 0) {
        SceneHand hand;
        hand.edge = std::uniform_int_distribution<int>(0, 3)(rng);
        hand.along = uniform(0.3, 0.7);
        hand.size = uniform(0.08, 0.14);
        spec.hand = hand;
    }
    spec.pageHeight = uniform(0.65, 0.9);
    while (!insideFrame(spec))
        spec.pageHeight *= 0.95;
    return spec;
}

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[runs / 2];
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
        const SceneSpec spec = randomScene(rng, i);
        const RenderedScene scene = renderScene(spec);
        const std::optional<PageQuad> quad = detector.find(scene.bgr);
        const double overlap = quad ? pageOverlap(*quad, scene.corners) : 0;
        overlaps.push_back(overlap);
        wholeKept += !quad;
        good += overlap >= goodOverlap;
        if (overlap < goodOverlap)
            std::printf("  scene %2d: %s desk, angle %5.1f, tilt %5.2f/%5.2f%s%s: %s %.3f\n", i,
                        i % 2 ? "light" : "dark", spec.angleDegrees, spec.tiltX, spec.tiltY,
                        spec.shadow ? ", shadow" : "", spec.hand ? ", hand" : "",
                        quad ? "overlap" : "no page found", overlap);
    }
    std::sort(overlaps.begin(), overlaps.end());
    std::printf("automatic crop: %d of %d scenes with overlap >= %.2f (%.1f %%), page present "
                "but whole picture kept: %d; median overlap %.4f, worst %.4f\n",
                good, sceneCount, goodOverlap, 100.0 * good / sceneCount, wholeKept,
                overlaps[overlaps.size() / 2], overlaps.front());
}

void measureCost() {
    SceneSpec spec;
    spec.frame = {4208, 3120};
    spec.angleDegrees = 12;
    spec.tiltY = 0.06;
    spec.pageHeight = 0.85;
    spec.shadow = SceneShadow{};
    const cv::Mat frame = renderScene(spec).bgr;

    PageDetector detector;
    const double detect = medianMs(9, [&] { (void)detector.find(frame); });

    JpegWriter writer;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const JpegWriteOptions jpeg{40, 209, 209};
    const double encode = medianMs(5, [&] { writer.encode(viewOf(frame), jpeg, &data, &size); });

    PictureOptions all;
    all.cutType = CutType::Automatic;
    all.removeBackground = true;
    all.removeBlackEdge = true;
    all.rotateSteps = 1;
    all.quality = 40;
    all.compressed = true;
    cv::Mat photo;
    const double chain = medianMs(5, [&] { processPhoto(frame, all, photo); });
    const double chainEncode = medianMs(5, [&] {
        processPhoto(frame, all, photo);
        writer.encode(viewOf(photo), jpeg, &data, &size);
    });
    all.compressed = false;
    const double fullChain = medianMs(5, [&] { processPhoto(frame, all, photo); });
    const double fullChainEncode = medianMs(5, [&] {
        processPhoto(frame, all, photo);
        writer.encode(viewOf(photo), jpeg, &data, &size);
    });

    std::printf("4208x3120 frame, medians; bare JPEG encode at quality 40: %.1f ms\n", encode);
    std::printf("  page detection:                         %7.1f ms  (%.2f x encode)\n", detect,
                detect / encode);
    std::printf("  all options, compressed:                %7.1f ms  (%.2f x encode)\n", chain,
                chain / encode);
    std::printf("  all options, compressed, then encoded:  %7.1f ms  (%.2f x encode)\n",
                chainEncode, chainEncode / encode);
    std::printf("  all options, full size:                 %7.1f ms  (%.2f x encode)\n", fullChain,
                fullChain / encode);
    std::printf("  all options, full size, then encoded:   %7.1f ms  (%.2f x encode)\n",
                fullChainEncode, fullChainEncode / encode);
}

} // namespace

int main() {
    measureCrop();
    measureCost();
    return 0;
}
