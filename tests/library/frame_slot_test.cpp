/*
 * Checks the path of a camera frame to the screen. The letterbox functions give the rectangle a
 * picture fills in a box and map box points back to shares of the picture. FrameSlot takes frames
 * from a capture thread and hands on the newest, scaled to the box, and LiveView shows what the
 * slot holds inside a widget. The widget tests call testApplication() first, put frames from a
 * second thread and join it, then let qWaitFor run the event loop until the result shows.
 */
#include "test_application.h"
#include "view/frame_slot.h"
#include "view/letterbox.h"
#include "view/live_view.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace pixolancer;

namespace {

cv::Mat solid(cv::Size size, cv::Scalar bgr) {
    return cv::Mat(size, CV_8UC3, bgr);
}

// grab() renders the widget together with its children, so a pixel of the box shows what the
// LiveView inside it painted.
QRgb pixel(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixel(x, y);
}

} // namespace

TEST(Letterbox, PictureSitsCentredWithItsProportions) {
    // The tighter side sets the scale: 400/1280 = 0.3125 gives a height of 225, and the 75 rows
    // left over put the top at 37.5, cut to 37.
    EXPECT_EQ(letterbox({1280, 720}, {400, 300}), cv::Rect(0, 37, 400, 225));
    EXPECT_EQ(letterbox({480, 640}, {400, 300}), cv::Rect(87, 0, 225, 300));
    EXPECT_EQ(letterbox({640, 480}, {400, 300}), cv::Rect(0, 0, 400, 300));
    EXPECT_TRUE(letterbox({640, 480}, {0, 0}).empty());
}

TEST(Letterbox, BoxPointsLandOnThePictureClamped) {
    struct Case {
        cv::Point2d box;
        cv::Point2d expected;
    };
    const cv::Size picture(1280, 720), box(400, 300); // shown at y 37..262
    // The picture's middle is y 37 + 225/2 = 149.5, hence 0.5. A point on a bar or outside the box
    // is clamped per axis, so {100, 5} keeps x = 0.25 while y becomes 0.
    for (const Case& c :
         {Case{{0, 37}, {0, 0}}, Case{{200, 149.5}, {0.5, 0.5}}, Case{{400, 300}, {1, 1}},
          Case{{100, 5}, {0.25, 0}}, Case{{-20, 400}, {0, 1}}}) {
        const cv::Point2d got = boxPointOnPicture(c.box, picture, box);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.box;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.box;
    }
}

TEST(FrameSlot, NewestFrameWinsAndScalesToTheBox) {
    FrameSlot slot;
    slot.setBoxSize({200, 200});
    cv::Mat front;
    EXPECT_FALSE(slot.take(front));
    for (int value : {10, 20, 30})
        slot.put(solid({400, 300}, cv::Scalar::all(value)));
    ASSERT_TRUE(slot.take(front));
    EXPECT_EQ(front.size(), cv::Size(200, 150));
    EXPECT_EQ(front.at<cv::Vec3b>(75, 100), cv::Vec3b(30, 30, 30));
    EXPECT_EQ(slot.pictureSize(), cv::Size(400, 300));
    EXPECT_FALSE(slot.take(front)); // the older frames were dropped, not queued
}

TEST(FrameSlot, BuffersAreReused) {
    FrameSlot slot;
    slot.setBoxSize({320, 240});
    const cv::Mat frame = solid({640, 480}, cv::Scalar(1, 2, 3));
    cv::Mat front;
    std::set<const uchar*> seen;
    for (int i = 0; i < 20; ++i) {
        slot.put(frame);
        // Skips every third frame from the first on, so a put must also cope with a frame nobody
        // took. The 13 takes may still show no more than three different buffers.
        if (i % 3 != 0) { // sometimes the GUI thread misses a frame
            ASSERT_TRUE(slot.take(front));
            seen.insert(front.data);
        }
    }
    EXPECT_LE(seen.size(), 3u);
}

TEST(LiveView, ShowsTheNewestFrameLetterboxedInTheBox) {
    testApplication();
    QWidget box;
    box.resize(320, 320);
    box.show();
    auto slot = std::make_shared<FrameSlot>();
    auto* view = new LiveView(&box, slot); // owned by the box
    EXPECT_EQ(view->geometry(), box.rect());
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));

    std::thread capture([&] {
        for (int red : {60, 120, 250})
            slot->put(solid({640, 480}, cv::Scalar(0, 0, red)));
    });
    capture.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qRed(pixel(box, 160, 160)) == 250; }));
    // 640x480 becomes 320x240 here, which leaves bars 40 rows high, and y = 10 lies in the upper
    // one.
    EXPECT_EQ(pixel(box, 160, 10), qRgb(0, 0, 0)); // bar above the 4:3 picture

    box.resize(640, 400);
    EXPECT_EQ(view->geometry(), box.rect());

    slot->markLost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qRed(pixel(box, 320, 200)) < 200; }));
}

// The box's two properties carry hands-free shooting: the owner's switch to
// the capture thread, and the pages found settled back, counted.
TEST(LiveView, CarriesTheStillnessWatchThroughTheBoxsProperties) {
    testApplication();
    QWidget box;
    box.resize(320, 240);
    box.setProperty(LiveView::kWatchProperty, true); // set before the camera opens
    auto slot = std::make_shared<FrameSlot>();
    new LiveView(&box, slot); // owned by the box
    EXPECT_TRUE(slot->watching());
    box.setProperty(LiveView::kWatchProperty, false);
    EXPECT_FALSE(slot->watching());
    box.setProperty(LiveView::kWatchProperty, true);
    EXPECT_TRUE(slot->watching());

    std::thread capture([&] {
        slot->markPageSettled();
        slot->markPageSettled();
    });
    capture.join();
    // Both pages may be marked before the GUI thread runs at all, so the property must add up
    // pages and not wake-ups. The third page below checks that the total goes on from 2.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return box.property(LiveView::kSettledProperty).toInt() == 2; }));
    std::thread([&] { slot->markPageSettled(); }).join();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return box.property(LiveView::kSettledProperty).toInt() == 3; }));
}
