/*
 * Draws the document cameras' frames by copying a rendered scene and putting a running counter on
 * top. The costly rendering goes through a cache keyed by size, which prepare() can fill ahead of
 * the first draw(). The picture and the reported page corners come from the same scene
 * description, so they agree.
 */
#include "document_picture.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// The counter's box on the desk, clear of the page at every resolution.
cv::Rect tickerBox(cv::Size size) {
    // A 1280x720 frame gets a box of 144x36 at (25, 21). The intersection with the frame keeps the
    // box valid as a region where the minimum height of 8 would reach outside.
    const int h = std::max(8, size.height / 20);
    return cv::Rect(size.width / 50, size.height * 3 / 100, h * 4, h) & cv::Rect({}, size);
}

} // namespace

void drawTicker(cv::Mat& bgr, std::uint64_t tick) {
    const cv::Rect box = tickerBox(bgr.size());
    bgr(box).setTo(cv::Scalar(24, 24, 24));
    char text[24];
    // The remainder keeps the text at six digits: tick 1000000 shows 000000 again.
    std::snprintf(text, sizeof text, "%06llu", static_cast<unsigned long long>(tick % 1000000));
    const double scale = box.height * 0.6 / 22.0; // Hershey capitals are 22 units high
    const int thickness = std::max(1, box.height / 12);
    cv::putText(bgr, text, {box.x + box.height / 2, box.y + box.height * 4 / 5},
                cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(80, 230, 120), thickness, cv::LINE_AA);
    // A dot blinking twice a second.
    if (tick / 5 % 2 == 0)
        cv::circle(bgr, {box.x + box.height / 4, box.y + box.height / 2},
                   std::max(1, box.height / 8), cv::Scalar(60, 60, 240), cv::FILLED, cv::LINE_AA);
}

std::vector<Resolution> documentCameraResolutions() {
    return {{1280, 720}, {2592, 1944}, {640, 480}, {4208, 3120}, {1920, 1080}};
}

SceneSpec documentCameraScene(cv::Size frame) {
    SceneSpec setup;
    setup.frame = frame;
    setup.pageHeight = 0.82;
    setup.center = {0.52, 0.52};
    setup.angleDegrees = 6.5;
    setup.tiltX = -0.03;
    setup.tiltY = 0.06;
    setup.unevenLight = 0.35;
    setup.seed = 7;
    return setup;
}

// Any change to documentCameraScene() moves these corners along with the drawn page.
PageCorners documentCameraCorners(Resolution resolution) {
    return pageCorners(documentCameraScene({resolution.width, resolution.height}));
}

cv::Mat DocumentPicture::scene(cv::Size size) {
    return scenes_.get(size, [](cv::Size at) {
        cv::Mat rendered;
        renderScene(documentCameraScene(at), rendered);
        return rendered;
    });
}

void DocumentPicture::draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) {
    // A real copy is needed: the returned matrix shares its pixels with the cached one, and the
    // counter would otherwise be drawn into the cache.
    scene(size).copyTo(bgr);
    drawTicker(bgr, tick);
}

} // namespace pixolancer
