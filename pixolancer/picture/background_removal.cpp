#include "background_removal.h"

#include "image_storage.h"
#include "paper_brightness.h"
#include "shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// The light is smooth: a copy 128 pixels across describes it fully.
constexpr int estimateSide = 128;
// Dark areas wider than the closing window (a tenth of the picture) are taken
// for the light itself; narrower ones (text, drawings, colour patches) are not.
constexpr double windowShare = 0.10;
// Light below this share of the paper's is rather something printed (a photo,
// a colour block) than shade: it is only lifted, not flattened to white.
constexpr double deepestShade = 0.45;
// Divided by the light, the paper comes out near 1; from this share of it up
// everything is white. Darker tones are stretched alike, so ink stays dark.
constexpr double whitePoint = 0.90;

int oddAtLeast3(double v) {
    int k = std::max(3, static_cast<int>(std::lround(v)));
    return k | 1;
}

} // namespace

void BackgroundRemoval::apply(cv::Mat& bgr) {
    CV_Assert(bgr.type() == CV_8UC3);
    if (bgr.empty())
        return;

    const cv::Size smallSize = sizeWithin(bgr.size(), estimateSide);
    shrinkTo(bgr, smallSize, small_);
    cv::cvtColor(small_, gray_, cv::COLOR_BGR2GRAY);

    // Closing keeps the shape of shadows and lighting but fills in whatever
    // dark is narrower than its window; the blur hides the window's blocks.
    const int k = oddAtLeast3(windowShare * std::max(smallSize.width, smallSize.height));
    cv::morphologyEx(gray_, light_, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    cv::GaussianBlur(light_, light_, cv::Size(), k / 4.0);

    const int paper = std::max(1, brightestLevel(light_, 0.05));
    const int floorLight = std::max(1, int(std::lround(deepestShade * paper)));
    cv::max(light_, floorLight, light_);

    // The paper's tint, measured on pixels as bright as the light around
    // them, is balanced to neutral.
    cv::multiply(light_, 0.9, paperMask_);
    cv::compare(gray_, paperMask_, paperMask_, cv::CMP_GE);
    const cv::Scalar paperColour = cv::mean(small_, paperMask_);
    const double paperGray = cv::mean(gray_, paperMask_)[0];
    std::array<double, 3> balance{};
    for (int c = 0; c < 3; ++c)
        balance[c] = paperColour[c] > 0 ? std::clamp(paperGray / paperColour[c], 0.6, 1.6) : 1.0;

    // The paper's tint counts as part of the light, so dividing the light
    // out also turns the paper neutral.
    for (int c = 0; c < 3; ++c)
        cv::multiply(light_, 1.0 / balance[c], channels_[c]);
    cv::merge(channels_, 3, tinted_);
    fitImage(lightFull_, bgr.size(), CV_8UC3);
    cv::resize(tinted_, lightFull_, bgr.size(), 0, 0, cv::INTER_LINEAR);

    cv::divide(bgr, lightFull_, bgr, 255 / whitePoint);
}

} // namespace pixolancer
