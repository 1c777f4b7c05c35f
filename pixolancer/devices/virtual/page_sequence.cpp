#include "page_sequence.h"

#include "devices/virtual/document_picture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace pixolancer {

namespace {

constexpr double kNoiseSigma = 3.0;  // grey levels
constexpr double kDriftDepth = 0.06; // brightness swings by this share...
constexpr double kDriftFrames = 140; // ...over this many frames
constexpr double kPi = 3.14159265358979323846;

SceneSpec pageScene(cv::Size size, int page) {
    SceneSpec setup = documentCameraScene(size);
    if (page == 1) {
        // Another sheet, laid down a little differently; only the sheet is
        // taken from this scene, the desk stays the first one's.
        setup.seed = 23;
        setup.center = {0.47, 0.5};
        setup.angleDegrees = -3.5;
        setup.pageHeight = 0.78;
    }
    return setup;
}

void fillMask(const PageCorners& corners, cv::Size size, cv::Mat& mask) {
    std::vector<cv::Point> polygon;
    for (const cv::Point2d& corner : corners)
        polygon.emplace_back(cvRound(corner.x), cvRound(corner.y));
    mask = cv::Mat::zeros(size, CV_8U);
    cv::fillConvexPoly(mask, polygon, cv::Scalar(255), cv::LINE_8);
}

// Copies `layer` into `frame`, moved right by `dx` pixels.
void paste(const cv::Mat& bgr, const cv::Mat& mask, const cv::Rect& box, int dx, cv::Mat& frame) {
    const cv::Rect moved = (box + cv::Point(dx, 0)) & cv::Rect({}, frame.size());
    if (moved.empty())
        return;
    const cv::Rect source = moved - cv::Point(dx, 0);
    bgr(source).copyTo(frame(moved), mask(source));
}

double easeOut(double p) {
    return 1 - (1 - p) * (1 - p);
}

} // namespace

SequenceScript standardSequence() {
    using K = SequenceStep::Kind;
    return {{K::EmptyDesk, 30},       {K::PageSlidesIn, 20, 0}, {K::PageLies, 40, 0},
            {K::HandPasses, 30, 0},   {K::PageLies, 40, 0},     {K::PageSlidesOut, 14, 0},
            {K::PageSlidesIn, 20, 1}, {K::PageLies, 50, 1},     {K::PageSlidesOut, 16, 1},
            {K::EmptyDesk, 40}};
}

int sequenceFrames(const SequenceScript& script) {
    return std::accumulate(script.begin(), script.end(), 0,
                           [](int sum, const SequenceStep& s) { return sum + s.frames; });
}

std::vector<Resolution> sequenceCameraResolutions() {
    return {{1280, 720}, {1920, 1080}, {640, 480}};
}

std::shared_ptr<const PageSequence::Layers> PageSequence::render(cv::Size size) const {
    auto made = std::make_shared<Layers>();
    SceneSpec empty = pageScene(size, 0);
    empty.center = {-5, -5}; // the same desk and light, the sheet far off it
    renderScene(empty, made->desk);
    for (int page = 0; page < 2; ++page) {
        Layer& layer = made->pages[page];
        fillMask(renderScene(pageScene(size, page), layer.bgr), size, layer.mask);
        layer.box = cv::boundingRect(layer.mask);
    }
    // The hand: what a hand holding the first sheet adds to its scene.
    SceneSpec held = pageScene(size, 0);
    held.hand = SceneHand{1, 0.55, 0.14};
    renderScene(held, made->hand.bgr);
    cv::Mat difference;
    cv::absdiff(made->hand.bgr, made->pages[0].bgr, difference);
    cv::cvtColor(difference, difference, cv::COLOR_BGR2GRAY);
    made->hand.mask = difference > 2;
    made->hand.box = cv::boundingRect(made->hand.mask);
    return made;
}

void PageSequence::draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) {
    const std::shared_ptr<const Layers> parts = layers(size);
    const int length = std::max(1, sequenceFrames(script_));
    int frame = static_cast<int>(tick % static_cast<std::uint64_t>(length));
    SequenceStep step;
    for (const SequenceStep& s : script_) {
        step = s;
        if (frame < s.frames)
            break;
        frame -= s.frames;
    }
    const double p = double(frame) / std::max(1, step.frames);
    const int width = size.width;

    parts->desk.copyTo(bgr);
    const Layer& page = parts->pages[std::clamp(step.page, 0, 1)];
    using K = SequenceStep::Kind;
    std::optional<int> pageShift;
    if (step.kind == K::PageSlidesIn)
        pageShift = -cvRound((1 - easeOut(p)) * width);
    else if (step.kind == K::PageLies || step.kind == K::HandPasses)
        pageShift = 0;
    else if (step.kind == K::PageSlidesOut)
        pageShift = cvRound(p * p * width);
    if (pageShift)
        paste(page.bgr, page.mask, page.box, *pageShift, bgr);
    if (step.kind == K::HandPasses) {
        // In from the right edge of the frame, over the middle of the sheet,
        // and back out: it moves on every frame of the step.
        const Layer& hand = parts->hand;
        const double reach = p < 0.5 ? 2 * p : 2 - 2 * p;
        const double outside = width - hand.box.x, deepest = -0.2 * width;
        paste(hand.bgr, hand.mask, hand.box, cvRound(outside + (deepest - outside) * reach), bgr);
    }

    const double gain = 1 + kDriftDepth * std::sin(2 * kPi * double(tick) / kDriftFrames);
    bgr.convertTo(bgr, -1, gain);
    thread_local cv::Mat noise; // draw() runs on two threads at once
    cv::RNG rng(tick + 1);
    noise.create(size, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, kNoiseSigma);
    cv::add(bgr, noise, bgr, cv::noArray(), CV_8UC3);
    drawTicker(bgr, tick);
}

} // namespace pixolancer
