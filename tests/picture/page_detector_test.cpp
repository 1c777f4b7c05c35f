#include "devices/document_scene.h"
#include "picture/page_detector.h"
#include "picture/page_overlap.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {
namespace {

struct PageScene {
    const char* name;
    SceneSpec setup;
};

SceneSpec scene(double angle, double tiltX, double tiltY, cv::Vec3b desk) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.angleDegrees = angle;
    setup.tiltX = tiltX;
    setup.tiltY = tiltY;
    setup.deskColor = desk;
    setup.pageHeight = 0.75;
    return setup;
}

SceneSpec withShadow(SceneSpec setup) {
    setup.shadow = SceneShadow{{0.0, 0.2}, {1.0, 0.8}, 0.45, 0.03};
    return setup;
}

SceneSpec withHand(SceneSpec setup, int edge) {
    setup.hand = SceneHand{edge, 0.5, 0.13};
    return setup;
}

const PageScene pageScenes[] = {
    {"dark desk, square", scene(0, 0, 0, kDarkDesk)},
    {"dark desk, turned 30 degrees", scene(30, 0, 0, kDarkDesk)},
    {"light desk, turned back, keystoned", scene(-22, 0.0, 0.12, kLightDesk)},
    {"light desk, shadow across", withShadow(scene(14, 0.1, 0, kLightDesk))},
    {"dark desk, hand over the right edge", withHand(scene(-8, 0, 0.08, kDarkDesk), 1)},
    {"light desk, hand over the bottom edge, shadow",
     withHand(withShadow(scene(25, -0.08, 0.05, kLightDesk)), 2)},
};

class PageDetectorScenes : public testing::TestWithParam<PageScene> {};

TEST_P(PageDetectorScenes, FindsThePageItsCornersInOrder) {
    const RenderedScene rendered = renderScene(GetParam().setup);
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(rendered.bgr);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, rendered.corners), 0.95);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(cv::norm(cv::Point2d((*quad)[i]) - rendered.corners[i]), 0.03 * 960)
            << "corner " << i;
}

INSTANTIATE_TEST_SUITE_P(, PageDetectorScenes, testing::ValuesIn(pageScenes),
                         [](const testing::TestParamInfo<PageScene>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(PageDetector, FindsTheSamePageAtAnySize) {
    SceneSpec setup = scene(17, 0.05, 0.05, kLightDesk);
    setup.frame = {2600, 1950};
    const RenderedScene big = renderScene(setup);
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(big.bgr);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, big.corners), 0.97);
}

SceneSpec emptyDesk(cv::Vec3b desk) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.deskColor = desk;
    // The sheet lies beside the picture.
    setup.cornerFractions = PageCorners{{{1.6, 0.1}, {2.2, 0.1}, {2.2, 0.9}, {1.6, 0.9}}};
    return setup;
}

TEST(PageDetector, FindsNothingWithoutAPage) {
    cv::Mat flat(960, 1280, CV_8UC3, cv::Scalar(180, 185, 190));
    cv::Mat noise(960, 1280, CV_8UC3);
    cv::randu(noise, 0, 256);
    PageDetector detector;
    EXPECT_FALSE(detector.find(renderScene(emptyDesk(kDarkDesk)).bgr).has_value());
    EXPECT_FALSE(detector.find(renderScene(emptyDesk(kLightDesk)).bgr).has_value());
    EXPECT_FALSE(detector.find(flat).has_value());
    EXPECT_FALSE(detector.find(noise).has_value());
    EXPECT_FALSE(detector.find(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(255))).has_value());
}

TEST(PageDetector, StraightenedSizeTakesTheLongerOfOppositeSides) {
    const PageQuad keystone{{{10, 0}, {90, 0}, {100, 150}, {0, 150}}};
    EXPECT_EQ(straightenedSize(keystone), cv::Size(100, 150));
}

} // namespace
} // namespace pixolancer
