/*
 * Feeds synthetic pictures to processPhoto and processPreviewFrame and judges what comes back by
 * its size and pixels. Rendered desk scenes bring their true page corners along, so a crop can be
 * measured against geometry known beforehand; the hand-painted pictures have exact colours, so a
 * turn or a cut shows in single pixels. A test sets the few PictureOptions it is about and leaves
 * the rest at their defaults. Where the live picture and the photograph must agree, both functions
 * get the same frame and options and their outputs are compared.
 */
#include "devices/document_scene.h"
#include "picture/desk_scene_set.h"
#include "picture/page_detector.h"
#include "picture/photo_chain.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {
namespace {

// Blue, green, red order, as OpenCV keeps pixels: red is 255 in the last of the three channels.
const cv::Scalar red(0, 0, 255), green(0, 255, 0), blue(255, 0, 0), white(255, 255, 255);

// The slack holds for each channel by itself and includes its limit: white with slack 3 accepts
// 252 and up, and slack 0 asks for the exact colour.
bool near(const cv::Vec3b& pixel, const cv::Scalar& colour, int slack = 40) {
    // A Scalar has a fourth value, which a three-channel pixel has no match for, so the loop stops
    // at three.
    for (int c = 0; c < 3; ++c)
        if (std::abs(pixel[c] - colour[c]) > slack)
            return false;
    return true;
}

// Turned and tilted at once, so a crop has to undo both rotation and perspective. Callers change
// the frame or the corners afterwards where they need another layout.
SceneSpec deskScene(cv::Vec3b desk) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.angleDegrees = 18;
    setup.tiltY = 0.08;
    setup.pageHeight = 0.75;
    setup.deskColor = desk;
    return setup;
}

TEST(PhotoChain, AutomaticCropStraightensThePage) {
    const RenderedScene scene = renderScene(deskScene(kDarkDesk));
    PictureOptions options;
    options.cutType = CutType::Automatic;
    cv::Mat photo;
    processPhoto(scene.bgr, options, photo);

    // The expected size comes from the true corners, not from the detector, so the 3 % below is
    // the room left for error in the corners found.
    const cv::Size truth = straightenedSize(quadOf(scene.corners), scene.bgr.size());
    EXPECT_NEAR(photo.cols, truth.width, 0.03 * truth.width);
    EXPECT_NEAR(photo.rows, truth.height, 0.03 * truth.height);
    // Nothing of the dark desk along the photograph's sides.
    cv::Mat gray;
    cv::cvtColor(photo, gray, cv::COLOR_BGR2GRAY);
    const int band = 4;
    for (const cv::Rect side : {cv::Rect(0, 0, photo.cols, band), cv::Rect(0, 0, band, photo.rows),
                                cv::Rect(0, photo.rows - band, photo.cols, band),
                                cv::Rect(photo.cols - band, 0, band, photo.rows)})
        EXPECT_GT(cv::mean(gray(side))[0], 170);

    // The page is found anew in the turned picture: a pixel more or less.
    options.rotateSteps = 1;
    cv::Mat turned, expected;
    processPhoto(scene.bgr, options, turned);
    cv::rotate(photo, expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_NEAR(turned.cols, expected.cols, 2);
    EXPECT_NEAR(turned.rows, expected.rows, 2);
    // cv::norm needs equal sizes, and the two may differ by the couple of pixels allowed above.
    cv::resize(expected, expected, turned.size(), 0, 0, cv::INTER_AREA);
    // The L1 norm adds up all three channels while total() counts pixels, so 12 per pixel is a
    // mean difference of 4 per channel.
    EXPECT_LT(cv::norm(turned, expected, cv::NORM_L1) / turned.total(), 12.0)
        << "straightened, then turned clockwise";
}

// A cream page turned so that its top corner lies beyond the picture: the
// straightened photograph shows white paper where the picture had nothing,
// not the picture's top row drawn out, and the rest as the picture shows it.
TEST(PhotoChain, APageOverACornerOfItsOwnHasPaperBeyondThePicture) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.deskColor = kDarkDesk;
    // Blue is 43 below white here, so the white check with slack 3 further down can tell filled-in
    // white from the page's own paper.
    setup.paperColor = {212, 224, 232};
    // The first corner lies at -0.083 * 960, about 80 pixels above the picture; the other three
    // are inside it.
    setup.cornerFractions =
        PageCorners{{{0.258, -0.083}, {0.793, 0.148}, {0.662, 0.683}, {0.127, 0.452}}};
    const RenderedScene scene = renderScene(setup);
    PictureOptions options;
    options.cutType = CutType::Automatic;
    cv::Mat photo;
    processPhoto(scene.bgr, options, photo);
    ASSERT_FALSE(photo.empty());

    // Where each pixel of the photograph lies in the picture, as the true
    // corners place it.
    const cv::Point2f photoCorners[] = {{0, 0},
                                        {float(photo.cols), 0},
                                        {float(photo.cols), float(photo.rows)},
                                        {0, float(photo.rows)}};
    // Must run in the same order as photoCorners, from the top left clockwise, or the transform
    // below would twist the page.
    const cv::Point2f truth[] = {cv::Point2f(scene.corners[0]), cv::Point2f(scene.corners[1]),
                                 cv::Point2f(scene.corners[2]), cv::Point2f(scene.corners[3])};
    // Goes from the photograph back to the picture, the reverse of straightening, so that each
    // sampled pixel can be looked up where it came from.
    const cv::Matx33d toPicture = cv::getPerspectiveTransform(photoCorners, truth);
    // Samples within 8 pixels of the picture's border count neither as beyond nor as seen: a small
    // error in the corners found could put them on either side.
    const cv::Rect wellInside(8, 8, scene.bgr.cols - 16, scene.bgr.rows - 16);
    int beyond = 0, seen = 0;
    double difference = 0;
    for (int y = 4; y < photo.rows - 4; y += 8)
        for (int x = 4; x < photo.cols - 4; x += 8) {
            // The half moves from a pixel's corner to its centre. The result is homogeneous and
            // has to be divided by its third value before it is a point.
            const cv::Vec3d p = toPicture * cv::Vec3d(x + 0.5, y + 0.5, 1);
            const cv::Point2d at(p[0] / p[2], p[1] / p[2]);
            const cv::Vec3b& pixel = photo.at<cv::Vec3b>(y, x);
            // The page leaves the picture over the top edge alone, so testing y is enough.
            if (at.y < -8) {
                ++beyond;
                EXPECT_TRUE(near(pixel, white, 3)) << "at " << x << ", " << y;
            } else if (wellInside.contains(cv::Point(at))) {
                ++seen;
                const cv::Vec3b& shown = scene.bgr.at<cv::Vec3b>(cv::Point(at));
                for (int c = 0; c < 3; ++c)
                    difference += std::abs(pixel[c] - shown[c]) / 3.0;
            }
        }
    // Without enough samples of both kinds the checks in the loop would prove nothing, and seen is
    // the divisor below.
    ASSERT_GT(beyond, 50);
    ASSERT_GT(seen, 1000);
    EXPECT_LT(difference / seen, 10) << "the page as the picture shows it";
}

TEST(PhotoChain, KeepsTheWholePictureWhenNoPageIsFound) {
    SceneSpec setup = deskScene(kLightDesk);
    // The sheet begins at 1.6 * 1280 = 2048, well to the right of the picture's last column, so
    // there is desk and no page to see.
    setup.cornerFractions = PageCorners{{{1.6, 0.1}, {2.2, 0.1}, {2.2, 0.9}, {1.6, 0.9}}};
    const RenderedScene scene = renderScene(setup);
    PictureOptions options;
    options.cutType = CutType::Automatic;
    cv::Mat photo;
    processPhoto(scene.bgr, options, photo);
    EXPECT_EQ(photo.size(), scene.bgr.size());
    // A largest difference of zero means the picture passes through unchanged to the last bit, not
    // just at the same size.
    EXPECT_EQ(cv::norm(photo, scene.bgr, cv::NORM_INF), 0);
}

// Paper lit from the left, half as bright at the right, with a line of dark
// text and a red patch.
struct LitPage {
    cv::Mat bgr;
    // Starts at 96, an even multiple of 8, so the first dash begins right at the left edge; 608
    // pixels hold 38 dashes with gaps as long.
    cv::Rect text{96, 280, 608, 6}; // dashes 8 pixels long
    cv::Rect patch{520, 100, 60, 60};
    // Clear of both text and patch, and wide enough to span light from 224 at its left edge down
    // to about 136 at its right.
    cv::Rect plainPaper{80, 420, 640, 120};

    // Painted column by column because the light depends on x alone; ink and patch take their
    // share of the same light as the paper around them.
    LitPage() : bgr(600, 800, CV_8UC3) {
        for (int x = 0; x < bgr.cols; ++x) {
            // 235 in the first column, about 125 in the last.
            const double light = 235 - 110.0 * x / bgr.cols;
            // Blue is held a little lower than red, which gives the paper the warm tint the test
            // expects to see neutralised.
            bgr.col(x).setTo(cv::Scalar(light * 0.93, light * 0.98, light));
            for (int y = text.y; y < text.y + text.height; ++y)
                if (x >= text.x && x < text.br().x && (x / 8) % 2 == 0)
                    bgr.at<cv::Vec3b>(y, x) =
                        cv::Vec3b::all(cv::saturate_cast<uchar>(0.22 * light));
            for (int y = patch.y; y < patch.br().y; ++y)
                if (x >= patch.x && x < patch.br().x)
                    bgr.at<cv::Vec3b>(y, x) = {cv::saturate_cast<uchar>(0.2 * light),
                                               cv::saturate_cast<uchar>(0.25 * light),
                                               cv::saturate_cast<uchar>(0.9 * light)};
        }
    }
};

TEST(PhotoChain, BackgroundRemovalWhitensPaperAndKeepsInkAndColour) {
    const LitPage page;
    PictureOptions options;
    options.removeBackground = true;
    cv::Mat photo;
    processPhoto(page.bgr, options, photo);
    ASSERT_EQ(photo.size(), page.bgr.size());

    cv::Mat gray;
    cv::cvtColor(photo, gray, cv::COLOR_BGR2GRAY);
    double darkestPaper = 0;
    // The first output of minMaxLoc is the minimum, so one grey pixel anywhere in the region fails
    // the check.
    cv::minMaxLoc(gray(page.plainPaper), &darkestPaper);
    EXPECT_GE(darkestPaper, 240) << "paper, lit or not, comes out white";
    // In the source, blue is 7 % below red, about 16 levels where the light is strongest; less
    // than 6 may remain.
    const cv::Scalar paperTone = cv::mean(photo(page.plainPaper));
    EXPECT_LT(std::abs(paperTone[0] - paperTone[2]), 6) << "tinted paper comes out neutral";

    double lightestInk = 0;
    // A step of 16 goes from dash to dash. The measured box leaves out a pixel on each side of the
    // 8-pixel dash, so softened edges do not lighten the mean.
    for (int x = page.text.x; x < page.text.br().x; x += 16)
        lightestInk =
            std::max(lightestInk,
                     cv::mean(gray(cv::Rect(x + 1, page.text.y + 1, 6, page.text.height - 2)))[0]);
    EXPECT_LE(lightestInk, 90) << "ink stays dark";

    // The point shifts the rectangle and the size shrinks it: the middle 40 x 40 pixels remain,
    // away from the patch's borders.
    const cv::Scalar patch = cv::mean(photo(page.patch + cv::Point(10, 10) - cv::Size(20, 20)));
    // In the source the patch's red is at most about 147, so passing means it was brightened along
    // with the paper around it, not merely left alone.
    EXPECT_GT(patch[2], 180) << "the patch stays red";
    EXPECT_GT(patch[2] - patch[1], 100);
    EXPECT_GT(patch[2] - patch[0], 100);
}

// A white page with text on a dark desk; when `turned`, the page is tilted so
// that dark triangles remain inside any straight trim.
cv::Mat pageOnDarkDesk(bool turned, cv::Rect& page) {
    cv::Mat bgr(600, 800, CV_8UC3, cv::Scalar(40, 45, 50));
    // The page as it lies unturned. It shares its centre (400, 300) with the sheet below, but does
    // not bound the sheet once that is tilted.
    page = cv::Rect(120, 90, 560, 420);
    // At 4 degrees a 560-pixel side drifts by about 39 pixels from end to end, which makes the
    // dark triangles.
    const cv::RotatedRect sheet(cv::Point2f(400, 300), cv::Size2f(page.size()), turned ? 4.f : 0.f);
    cv::Point2f corners[4];
    sheet.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(bgr, polygon, cv::Scalar(235, 238, 240), cv::LINE_AA);
    // Ten lines, from y = 160 to 430. They stay level and inside the sheet whether it is turned or
    // not.
    for (int y = 160; y < 440; y += 30)
        cv::line(bgr, {200, y}, {600, y}, cv::Scalar::all(30), 3);
    return bgr;
}

TEST(PhotoChain, BlackEdgesAreTrimmedOrWhitened) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned page" : "square page");
        cv::Rect page;
        const cv::Mat frame = pageOnDarkDesk(turned, page);
        PictureOptions options;
        options.removeBlackEdge = true;
        cv::Mat photo;
        processPhoto(frame, options, photo);

        cv::Mat gray, dark;
        cv::cvtColor(photo, gray, cv::COLOR_BGR2GRAY);
        // 120 parts desk (about 46) and text (30) from paper (about 238); matches become 255 in
        // the mask.
        cv::compare(gray, 120, dark, cv::CMP_LT);
        const int band = 3;
        EXPECT_EQ(cv::countNonZero(dark(cv::Rect(0, 0, photo.cols, band))), 0);
        EXPECT_EQ(cv::countNonZero(dark(cv::Rect(0, photo.rows - band, photo.cols, band))), 0);
        EXPECT_EQ(cv::countNonZero(dark(cv::Rect(0, 0, band, photo.rows))), 0);
        EXPECT_EQ(cv::countNonZero(dark(cv::Rect(photo.cols - band, 0, band, photo.rows))), 0);
        // The ten lines cover about 12000 pixels; asking for more than 9120 allows some loss but
        // not that of whole blocks of text.
        EXPECT_GT(cv::countNonZero(dark), 8 * 3 * 380) << "the text is still there";
        // A tilted page has no single right size after trimming, so the size is checked just for
        // the square one.
        if (!turned) {
            EXPECT_NEAR(photo.cols, page.width, 6);
            EXPECT_NEAR(photo.rows, page.height, 6);
        }
    }
}

TEST(PhotoChain, NothingDarkAroundMeansNothingTrimmed) {
    // The shaded right side is still about 125 bright and the dark dashes lie inside the page:
    // neither may pass for a black edge.
    const LitPage page;
    PictureOptions options;
    options.removeBlackEdge = true;
    cv::Mat photo;
    processPhoto(page.bgr, options, photo);
    EXPECT_EQ(cv::norm(photo, page.bgr, cv::NORM_INF), 0);
}

// 300 x 200 with a red mark in the top-left corner.
cv::Mat markedPicture() {
    cv::Mat bgr(200, 300, CV_8UC3, white);
    bgr(cv::Rect(0, 0, 30, 30)).setTo(red);
    return bgr;
}

struct Turn {
    int steps;
    cv::Size size;
    cv::Point mark; // where the red mark's corner pixel lands
};

class PhotoTurns : public testing::TestWithParam<Turn> {};

TEST_P(PhotoTurns, TurnClockwiseByQuarters) {
    const Turn turn = GetParam();
    PictureOptions options;
    options.rotateSteps = turn.steps;
    cv::Mat photo;
    processPhoto(markedPicture(), options, photo);
    // Stops here on a wrong size, since the mark's position below could then lie outside the
    // photograph.
    ASSERT_EQ(photo.size(), turn.size);
    EXPECT_TRUE(near(photo.at<cv::Vec3b>(turn.mark), red));
    // Reshaped to one channel, each value is counted by itself: a red pixel has two that are not
    // 255, hence 900 * 2.
    EXPECT_EQ(cv::countNonZero(photo.reshape(1) != 255), 30 * 30 * 2); // only the mark is coloured

    cv::Mat shown;
    processPreviewFrame(markedPicture(), options, shown);
    EXPECT_EQ(cv::norm(shown, photo, cv::NORM_INF), 0) << "the live picture turns alike";
}

// Steps wrap around at four in both directions: -1 lands where 3 does, and 5 where 1 does.
INSTANTIATE_TEST_SUITE_P(, PhotoTurns,
                         testing::Values(Turn{0, {300, 200}, {0, 0}}, Turn{1, {200, 300}, {199, 0}},
                                         Turn{2, {300, 200}, {299, 199}},
                                         Turn{3, {200, 300}, {0, 299}},
                                         Turn{-1, {200, 300}, {0, 299}},
                                         Turn{5, {200, 300}, {199, 0}}));

// Four quadrants: red, green / blue, white.
cv::Mat quadrants() {
    // Each quadrant is 200 x 100 and has its own colour, so a cut of one quadrant shows by its
    // colour where it was taken.
    cv::Mat bgr(200, 400, CV_8UC3);
    bgr(cv::Rect(0, 0, 200, 100)).setTo(red);
    bgr(cv::Rect(200, 0, 200, 100)).setTo(green);
    bgr(cv::Rect(0, 100, 200, 100)).setTo(blue);
    bgr(cv::Rect(200, 100, 200, 100)).setTo(white);
    return bgr;
}

struct ManualCut {
    int steps;
    cv::Rect2d frame; // shares of the shown, turned picture
    cv::Size size;
    cv::Scalar colour;
};

class ManualCrop : public testing::TestWithParam<ManualCut> {};

TEST_P(ManualCrop, CutsTheFrameDrawnOnTheTurnedPicture) {
    const ManualCut cut = GetParam();
    PictureOptions options;
    options.cutType = CutType::Manual;
    options.rotateSteps = cut.steps;
    options.manualFrame = cut.frame;
    cv::Mat photo;
    processPhoto(quadrants(), options, photo);
    ASSERT_EQ(photo.size(), cut.size);
    cv::Mat differs;
    // With equal bounds the mask is 255 where the pixel has exactly the expected colour, so the
    // count below must reach the whole photograph. A cut one pixel off would bring in a
    // neighbouring colour.
    cv::inRange(photo, cut.colour, cut.colour, differs);
    EXPECT_EQ(cv::countNonZero(differs), photo.total()) << "all of one quadrant";
}

// The frame is applied after the turn: one clockwise step brings the blue bottom-left quadrant to
// the top left of a 200 x 400 picture, and half of each side is 100 x 200. In the last case x is
// held to 0.6 to 1 and y to 0 to 0.4, which leaves 160 x 80 of the 400 x 200 picture.
INSTANTIATE_TEST_SUITE_P(, ManualCrop,
                         testing::Values(ManualCut{0, {0, 0, 0.5, 0.5}, {200, 100}, red},
                                         ManualCut{1, {0, 0, 0.5, 0.5}, {100, 200}, blue},
                                         ManualCut{2, {0, 0, 0.5, 0.5}, {200, 100}, white},
                                         ManualCut{3, {0, 0, 0.5, 0.5}, {100, 200}, green},
                                         ManualCut{1, {0.5, 0.5, 0.5, 0.5}, {100, 200}, green},
                                         // Dragged past the picture's edge: held to the picture.
                                         ManualCut{0, {0.6, -0.3, 0.9, 0.7}, {160, 80}, green}));

TEST(PhotoChain, ManualCropWithoutAFrameKeepsTheWholePicture) {
    PictureOptions options;
    options.cutType = CutType::Manual;
    cv::Mat photo;
    // The second frame starts at 1.2 of the width, so nothing of it is left inside the picture; it
    // has to act like no frame at all.
    for (const std::optional<cv::Rect2d>& frame :
         {std::optional<cv::Rect2d>(), std::optional<cv::Rect2d>({1.2, 0.1, 0.3, 0.3})}) {
        options.manualFrame = frame;
        processPhoto(quadrants(), options, photo);
        EXPECT_EQ(photo.size(), cv::Size(400, 200));
    }
}

TEST(PhotoChain, PreviewShowsWhatTheManualCropWillWrite) {
    const RenderedScene scene = renderScene(deskScene(kDarkDesk));
    cv::Mat frame;
    cv::resize(scene.bgr, frame, {640, 480}, 0, 0, cv::INTER_AREA);
    PictureOptions options;
    options.cutType = CutType::Manual;
    options.rotateSteps = 1;
    options.removeBlackEdge = true;
    options.manualFrame = cv::Rect2d(0.2, 0.25, 0.5, 0.4);
    cv::Mat shown, photo;
    processPreviewFrame(frame, options, shown);
    processPhoto(frame, options, photo);

    ASSERT_NEAR(photo.cols, 0.5 * shown.cols, 1);
    ASSERT_NEAR(photo.rows, 0.4 * shown.rows, 1);
    // The shares refer to the shown picture, so its sizes place the corner; taking the
    // photograph's size makes the two regions comparable even when rounding differs by a pixel.
    const cv::Rect outline(cv::Point(cvRound(0.2 * shown.cols), cvRound(0.25 * shown.rows)),
                           photo.size());
    const int rim = 6; // the outline drawn over the live picture
    const cv::Rect inner(rim, rim, photo.cols - 2 * rim, photo.rows - 2 * rim);
    // Summed over three channels, so 3.0 per pixel is one level per channel.
    EXPECT_LT(cv::norm(shown(outline)(inner), photo(inner), cv::NORM_L1) / inner.area(), 3.0);
    // Takes in the rim left out above: a single strongly differing pixel proves that something was
    // drawn there.
    EXPECT_GT(cv::norm(shown(outline), photo, cv::NORM_INF), 100) << "the frame is outlined";
}

TEST(PhotoChain, PreviewOutlinesTheFoundPageAndTurnsWithIt) {
    const RenderedScene scene = renderScene(deskScene(kLightDesk));
    cv::Mat frame;
    cv::resize(scene.bgr, frame, {640, 480}, 0, 0, cv::INTER_AREA);
    PictureOptions options;
    options.cutType = CutType::Automatic;
    for (const int steps : {0, 1}) {
        options.rotateSteps = steps;
        cv::Mat shown;
        processPreviewFrame(frame, options, shown);
        ASSERT_EQ(shown.size(), steps ? cv::Size(480, 640) : cv::Size(640, 480));
        // The first 0.5 below gives the middle of the side, the second takes the 1280-wide scene
        // down to the 640-wide frame.
        for (int i = 0; i < 4; ++i) {
            // The middle of each page side, in the shown picture.
            cv::Point2d p = (scene.corners[i] + scene.corners[(i + 1) % 4]) * 0.5 * 0.5;
            // A clockwise turn sends (x, y) of the 640 x 480 frame to (480 - y, x).
            if (steps)
                p = {480 - p.y, p.x};
            EXPECT_TRUE(near(shown.at<cv::Vec3b>(cv::Point(p)), green, 60)) << "side " << i;
        }
    }
}

struct Compression {
    cv::Size frame;
    bool compressed;
    cv::Size photo;
};

class PhotoCompression : public testing::TestWithParam<Compression> {};

TEST_P(PhotoCompression, CapsTheLongSide) {
    const Compression c = GetParam();
    PictureOptions options;
    options.compressed = c.compressed;
    cv::Mat photo;
    processPhoto(cv::Mat(c.frame, CV_8UC3, cv::Scalar(90, 120, 200)), options, photo);
    EXPECT_EQ(photo.size(), c.photo);
    // Scaling a picture of one colour must not change it, whatever the interpolation; one level is
    // left for rounding.
    EXPECT_TRUE(near(photo.at<cv::Vec3b>(photo.rows / 2, photo.cols / 2), {90, 120, 200}, 1));
}

// 3120 * 2048 / 4208 is 1518.5, cut to 1518. A long side of exactly 2048 stays, a smaller picture
// is not enlarged, and without compression the size is kept.
INSTANTIATE_TEST_SUITE_P(, PhotoCompression,
                         testing::Values(Compression{{4208, 3120}, true, {2048, 1518}},
                                         Compression{{3120, 4208}, true, {1518, 2048}},
                                         Compression{{2048, 900}, true, {2048, 900}},
                                         Compression{{1000, 800}, true, {1000, 800}},
                                         Compression{{4208, 3120}, false, {4208, 3120}}));

TEST(PhotoChain, CompressionAppliesToTheCroppedPage) {
    SceneSpec setup = deskScene(kDarkDesk);
    // Large enough that the page alone, about 0.75 * 3120 = 2340 pixels high, is over the cap.
    setup.frame = {4208, 3120};
    const RenderedScene scene = renderScene(setup);
    PictureOptions options;
    options.cutType = CutType::Automatic;
    options.compressed = true;
    cv::Mat photo;
    processPhoto(scene.bgr, options, photo);
    // Shows that the cap comes after the crop: with the whole picture shrunk first, the page would
    // be only some 1140 pixels high.
    EXPECT_EQ(std::max(photo.cols, photo.rows), 2048);
    const cv::Size page = straightenedSize(quadOf(scene.corners), scene.bgr.size());
    EXPECT_NEAR(double(photo.cols) / photo.rows, double(page.width) / page.height, 0.02);
}

TEST(PhotoChain, APhotographHandedOutIsNotOverwrittenByTheNext) {
    PictureOptions options;
    options.cutType = CutType::Manual;
    // Both frames begin in the middle of the picture, in the white quadrant, while the first
    // photograph is red: overwritten pixels would show at once.
    for (const cv::Rect2d next :
         {cv::Rect2d(0.5, 0.5, 0.25, 0.25), cv::Rect2d(0.5, 0.5, 0.5, 0.5)}) {
        options.manualFrame = cv::Rect2d(0, 0, 0.5, 0.5);
        cv::Mat photo;
        processPhoto(quadrants(), options, photo);
        const cv::Mat handedOut = photo; // shares its pixels
        options.manualFrame = next;      // a smaller photograph, then one of the same size
        // photo goes in still holding the buffer that handedOut shares. OpenCV keeps a buffer
        // whose size and type already fit, so the case of equal size is the one where writing
        // straight into it would change the earlier photograph.
        processPhoto(quadrants(), options, photo);
        EXPECT_TRUE(near(handedOut.at<cv::Vec3b>(0, 0), red, 0));
        EXPECT_TRUE(near(photo.at<cv::Vec3b>(0, 0), white, 0));
    }
}

TEST(PhotoChain, WritesOverItsOwnFrame) {
    cv::Mat picture = markedPicture();
    PictureOptions options;
    options.rotateSteps = 1;
    // Input and output are the same Mat, and the turn swaps its sides, so the source pixels have
    // to outlive the output's new allocation.
    processPhoto(picture, options, picture);
    ASSERT_EQ(picture.size(), cv::Size(200, 300));
    // at() takes the row first: this is the point (199, 0), where one clockwise step puts the
    // mark.
    EXPECT_TRUE(near(picture.at<cv::Vec3b>(0, 199), red));
}

} // namespace
} // namespace pixolancer
