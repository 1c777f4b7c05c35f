/*
 * Draws pictures of a page on a desk and checks them against the page corners reported for the
 * same input. The scene tests fill in a SceneSpec, render it and probe pixels close to the
 * corners; the camera tests do the same with DocumentPicture and documentCameraCorners. Corners
 * run top-left, top-right, bottom-right, bottom-left, and the indices used here depend on that
 * order.
 */
#include "devices/document_scene.h"
#include "devices/virtual/document_picture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace pixolancer;

namespace {

cv::Point2d centroid(const PageCorners& c) {
    return (c[0] + c[1] + c[2] + c[3]) * 0.25;
}

// A point `distance` pixels from `corner` along the line from the page's centre.
cv::Point2d along(const PageCorners& c, size_t i, double distance) {
    // Dividing by the length turns distance into pixels; a negative one leads into the page. With
    // the corner at (100, 100) and the centre at (400, 500), d is (-300, -400) and its length 500,
    // so a distance of 2.5 gives (98.5, 98).
    const cv::Point2d d = c[i] - centroid(c);
    return c[i] + d * (distance / std::hypot(d.x, d.y));
}

// Coordinates are floored, not rounded, because pixel n covers n up to n + 1. There is no bounds
// check, so the point has to lie within the frame.
int grayAt(const cv::Mat& bgr, cv::Point2d continuous) {
    const cv::Vec3b px = bgr.at<cv::Vec3b>(static_cast<int>(std::floor(continuous.y)),
                                           static_cast<int>(std::floor(continuous.x)));
    return (px[0] + px[1] + px[2]) / 3;
}

// White paper on a black desk, with texture, content and uneven light switched off, so brightness
// alone tells page from desk.
SceneSpec bareSheet(cv::Size frame) {
    SceneSpec setup;
    setup.frame = frame;
    setup.deskColor = {0, 0, 0};
    setup.deskTexture = 0;
    setup.paperColor = {255, 255, 255};
    setup.pageContent = false;
    setup.unevenLight = 0;
    return setup;
}

} // namespace

TEST(DocumentScene, CornersAreWhereThePageIs) {
    struct Case {
        const char* what;
        cv::Size frame;
        double angle, tiltX, tiltY;
        std::optional<PageCorners> fractions;
    };
    const Case cases[] = {
        {"square to the frame", {640, 480}, 0, 0, 0, {}},
        {"turned", {1280, 720}, 17, 0, 0, {}},
        {"turned the other way, in perspective", {1280, 960}, -28, 0.1, -0.15, {}},
        {"given corners",
         {800, 600},
         0,
         0,
         0,
         PageCorners{{{0.2, 0.1}, {0.7, 0.15}, {0.8, 0.9}, {0.25, 0.85}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneSpec setup = bareSheet(c.frame);
        setup.pageHeight = 0.7;
        setup.angleDegrees = c.angle;
        setup.tiltX = c.tiltX;
        setup.tiltY = c.tiltY;
        setup.cornerFractions = c.fractions;
        const RenderedScene scene = renderScene(setup);
        ASSERT_EQ(scene.bgr.size(), c.frame);
        ASSERT_EQ(scene.bgr.type(), CV_8UC3);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(scene.corners[i], pageCorners(setup)[i]);
            if (c.fractions)
                EXPECT_EQ(scene.corners[i], cv::Point2d((*c.fractions)[i].x * c.frame.width,
                                                        (*c.fractions)[i].y * c.frame.height));
            // Probing 2.5 pixels to either side leaves room for a softened edge, yet still catches
            // a corner that is a few pixels off.
            EXPECT_GT(grayAt(scene.bgr, along(scene.corners, i, -2.5)), 230) << "corner " << i;
            EXPECT_LT(grayAt(scene.bgr, along(scene.corners, i, 2.5)), 25) << "corner " << i;
        }
    }
}

TEST(DocumentScene, PerspectiveAndTurnShapeThePage) {
    SceneSpec setup = bareSheet({1000, 1000});
    setup.tiltY = 0.2; // top edge shorter
    const PageCorners keystone = pageCorners(setup);
    // Compares the width of the top edge, corners 0 to 1, with that of the bottom edge, corners 3
    // to 2.
    EXPECT_LT(keystone[1].x - keystone[0].x, keystone[2].x - keystone[3].x);

    setup.tiltY = 0;
    setup.angleDegrees = 10; // clockwise: the top-right corner moves down
    const PageCorners turned = pageCorners(setup);
    EXPECT_GT(turned[1].y, turned[0].y);
}

TEST(DocumentScene, SameSpecSamePixels) {
    SceneSpec setup;
    setup.frame = {320, 240};
    // Shadow and hand are switched on so that they have to be repeatable too. Afterwards only the
    // seed changes, and that alone must alter the picture.
    setup.shadow = SceneShadow{};
    setup.hand = SceneHand{};
    const cv::Mat first = renderScene(setup).bgr;
    EXPECT_EQ(cv::norm(first, renderScene(setup).bgr, cv::NORM_INF), 0);
    setup.seed = 2;
    EXPECT_GT(cv::norm(first, renderScene(setup).bgr, cv::NORM_L1), 0);
}

TEST(DocumentScene, ShadowAndHandChangeThePicture) {
    SceneSpec plain;
    plain.frame = {640, 480};
    plain.unevenLight = 0;
    const cv::Mat base = renderScene(plain).bgr;

    SceneSpec shaded = plain;
    // Walking from the bottom-right corner to the top-left one, the lower-left
    // half is on the left: in shadow.
    shaded.shadow = SceneShadow{{1, 1}, {0, 0}, 0.5, 0.02};
    const cv::Mat shadow = renderScene(shaded).bgr;
    // Both patches lie far from the diagonal that divides light from shadow, so its soft edge
    // reaches neither. The lit one must stay within one level of the unshaded picture.
    const cv::Rect lowerLeft(20, 400, 40, 40), upperRight(580, 20, 40, 40);
    EXPECT_LT(cv::mean(shadow(lowerLeft))[1], cv::mean(base(lowerLeft))[1] * 0.7);
    EXPECT_NEAR(cv::mean(shadow(upperRight))[1], cv::mean(base(upperRight))[1], 1.0);

    SceneSpec held = plain;
    held.hand = SceneHand{1, 0.5, 0.15};
    const RenderedScene hand = renderScene(held);
    // Just inside the right edge, around its middle, fingers cover the paper:
    // skin is far less blue than paper.
    const cv::Point2d top = hand.corners[1], bottom = hand.corners[2];
    int paper = 0, skin = 0;
    // Steps down the middle fifth of the right edge, five pixels inside the page. Channel 0 is
    // blue in OpenCV's order. A majority of skin is enough, as paper may show between the fingers.
    for (double t = 0.4; t <= 0.6; t += 0.01) {
        const cv::Point at(top + (bottom - top) * t - cv::Point2d(5, 0));
        EXPECT_GT(base.at<cv::Vec3b>(at)[0], 200);
        (hand.bgr.at<cv::Vec3b>(at)[0] < 150 ? skin : paper) += 1;
    }
    EXPECT_GT(skin, paper);
}

TEST(DocumentCamera, PageLiesAtTheKnownCornersAtEveryResolution) {
    DocumentPicture picture;
    cv::Mat frame;
    for (const Resolution& r : documentCameraResolutions()) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        picture.draw({r.width, r.height}, 0, frame);
        const PageCorners corners = documentCameraCorners(r);
        for (size_t i = 0; i < 4; ++i) {
            // The limits are looser than for the bare sheet, which was set up in pure white on
            // black.
            EXPECT_GT(grayAt(frame, along(corners, i, -3)), 140) << "corner " << i;
            EXPECT_LT(grayAt(frame, along(corners, i, 3)), 120) << "corner " << i;
        }
    }
}

TEST(DocumentCamera, SomethingOffThePageChangesEveryFrame) {
    DocumentPicture picture;
    cv::Mat one, two;
    // Two neighbouring frame numbers at the same size, so any difference comes from the number
    // alone.
    picture.draw({640, 480}, 41, one);
    picture.draw({640, 480}, 42, two);
    cv::Mat changed;
    cv::absdiff(one, two, changed);
    cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
    ASSERT_GT(cv::countNonZero(changed), 0);

    // The page itself stays the same.
    const PageCorners c = documentCameraCorners({640, 480});
    std::vector<cv::Point> page;
    for (const auto& p : c)
        page.emplace_back(p);
    // The mask is white inside the page and black elsewhere, so the bitwise_and keeps only those
    // changes that fall on the page, and none may be left.
    cv::Mat onPage(changed.size(), CV_8U, cv::Scalar(0));
    cv::fillConvexPoly(onPage, page, cv::Scalar(255));
    cv::bitwise_and(changed, onPage, changed);
    EXPECT_EQ(cv::countNonZero(changed), 0);
}
