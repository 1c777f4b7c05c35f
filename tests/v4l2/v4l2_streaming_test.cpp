// Streaming from a replayed UVC document camera: the live picture, the
// photograph, damaged frames, raw formats, refusals and unplugging.
#include "v4l2/document_camera.h"
#include "v4l2/recording_sink.h"
#include "v4l2/test_frames.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

using namespace ombra_test;
using namespace std::chrono_literals;

namespace {

// Runs a camera through start, preview, photograph and stop against nodes that replay a scripted
// list of events: encoded frames, driver errors or an unplugging. Preview frames and losses arrive
// at a RecordingSink, while grabFullFrame hands the full-size picture straight to the caller.
// Tests first wait on the sink or on the end of the replay, then judge what came through. Pictures
// are four coloured quadrants, so the colours tell which frame was delivered and whether it was
// converted properly. Counts of open descriptors and mapped buffers show whether the camera let go
// of the device.
const Quadrants shades = {cv::Vec3b{40, 60, 200}, cv::Vec3b{200, 80, 40}, cv::Vec3b{60, 190, 70},
                          cv::Vec3b{230, 230, 230}};
// Differs from shades in each quadrant, so a test can tell which of two frames it was given.
const Quadrants otherShades = {cv::Vec3b{200, 200, 40}, cv::Vec3b{30, 30, 30},
                               cv::Vec3b{128, 40, 160}, cv::Vec3b{90, 150, 220}};
// Both 16:9 and 4:3 pictures are limited by the width of this box, never by its height, so their
// previews come out 585 wide.
const cv::Size previewBox{585, 506};

// Makes an ordinary frame event with no unplugging. The flags are those the driver reports with
// the buffer, such as V4L2_BUF_FLAG_ERROR.
ReplayedEvent frameOf(std::vector<std::uint8_t> bytes, std::uint32_t flags = 0) {
    return {std::move(bytes), flags, Unplug::None};
}

} // namespace

TEST(V4l2Streaming, MjpegIsShownAtPreviewSizeAndPhotographedAtFullSize) {
    const cv::Mat picture = quadrantPicture({1920, 1080}, shades);
    ReplayedNode node = documentCamera();
    node.events = {frameOf(encodeMjpeg(picture)), frameOf(encodeMjpeg(picture))};
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    // Declared after the camera and therefore destroyed before it, so the camera has to be stopped
    // before the test ends or it could call a sink that no longer exists.
    RecordingSink sink;

    ASSERT_TRUE(camera->start({1920, 1080}, previewBox, &sink));
    // Both scripted frames are used up here, so the photograph has to come from a frame already
    // received, not from one still to arrive.
    ASSERT_TRUE(sink.waitForFrames(2));
    cv::Mat photo;
    ASSERT_TRUE(camera->grabFullFrame(photo, 2s));
    camera->stop();

    ASSERT_EQ(nodes.formatsSet().size(), 1u);
    EXPECT_EQ(nodes.formatsSet()[0].pixelformat, V4L2_PIX_FMT_MJPEG);
    EXPECT_EQ(nodes.formatsSet()[0].width, 1920u);
    EXPECT_EQ(nodes.formatsSet()[0].height, 1080u);
    const RecordingSink::Shown first = sink.shown().front();
    // 1080 * 585 / 1920 = 329.06, hence 329 lines.
    EXPECT_EQ(first.size, cv::Size(585, 329)) << "fits the box, proportions kept";
    EXPECT_TRUE(sameQuadrants(first.colors, shades));
    EXPECT_EQ(photo.size(), cv::Size(1920, 1080));
    EXPECT_EQ(photo.type(), CV_8UC3);
    EXPECT_TRUE(sameQuadrants(quadrantColors(photo), shades));
    // stop() must close the node and unmap its buffers itself; the camera object is still alive at
    // this point.
    EXPECT_EQ(nodes.openDescriptors(), 0);
    EXPECT_EQ(nodes.mappedBuffers(), 0);
}

TEST(V4l2Streaming, DamagedFramesAreNeitherShownNorPhotographed) {
    const auto good = encodeMjpeg(quadrantPicture({1280, 720}, shades));
    const auto other = encodeMjpeg(quadrantPicture({1280, 720}, otherShades));
    ReplayedNode node = documentCamera();
    // Two usable frames, then five that must be dropped. The good ones come first and differ in
    // colour, so a later damaged frame that replaced the kept picture would be noticed.
    node.events = {
        frameOf(good),
        frameOf(withoutHuffmanTables(other)), // decodes with the standard tables
        frameOf(cutShort(good, 0.6)),         // a lost USB transfer
        frameOf(good, V4L2_BUF_FLAG_ERROR),   // the driver says it is damaged
        frameOf({}),                          // nothing arrived
        frameOf({0xFF, 0xD8, 0x00, 0x11}),    // no JPEG at all
        frameOf(encodeMjpeg(quadrantPicture({1920, 1080}, otherShades))), // larger than streamed
    };
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({1280, 720}, previewBox, &sink));
    // Waits for the end of the script rather than for a number of frames: dropped frames never
    // reach the sink, so counting there could not tell that they had been handled.
    ASSERT_TRUE(nodes.waitUntilReplayed(10s));
    cv::Mat photo;
    ASSERT_TRUE(camera->grabFullFrame(photo, 2s));
    camera->stop();

    const auto shown = sink.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(sameQuadrants(shown[0].colors, shades));
    EXPECT_TRUE(sameQuadrants(shown[1].colors, otherShades));
    EXPECT_TRUE(sameQuadrants(quadrantColors(photo), otherShades))
        << "the photograph is the newest whole frame";
    // Bad frames, even five in a row, do not count as losing the camera.
    EXPECT_EQ(sink.losses(), 0);
}

struct RawCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the suite.
    const char* name;
    std::uint32_t pixelFormat;
    // Chosen for each format, because a picture without colour information cannot bring coloured
    // quadrants back.
    Quadrants colors;
};

// GoogleTest prints parameters with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const RawCase& c) {
    return out << c.name;
}

// Drivers that leave bytesperline 0 pack their lines; the width gives the stride.
class V4l2RawStreaming : public testing::TestWithParam<std::tuple<RawCase, bool>> {};

TEST_P(V4l2RawStreaming, RawFramesAreConvertedForPreviewAndPhotograph) {
    const auto& [raw, statesBytesPerLine] = GetParam();
    const cv::Mat picture = quadrantPicture({640, 480}, raw.colors);
    ReplayedNode node = documentCamera();
    node.statesBytesPerLine = statesBytesPerLine;
    // Replaces the helper's formats with a single one, so start() has no other format to choose
    // for 640x480.
    node.formats = {{raw.pixelFormat, {{640, 480}}, std::nullopt}};
    node.events = {frameOf(rawFrame(picture, raw.pixelFormat))};
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({640, 480}, previewBox, &sink));
    // The only frame has been consumed by now, so preview and photograph must both be made from
    // the same buffer contents.
    ASSERT_TRUE(sink.waitForFrames(1));
    cv::Mat photo;
    ASSERT_TRUE(camera->grabFullFrame(photo, 2s));
    camera->stop();

    const RecordingSink::Shown shown = sink.shown().front();
    // 480 * 585 / 640 = 438.75, which must be rounded to 439, not cut to 438.
    EXPECT_EQ(shown.size, cv::Size(585, 439)) << "scaled down to fit the box";
    EXPECT_TRUE(sameQuadrants(shown.colors, raw.colors));
    EXPECT_EQ(photo.size(), cv::Size(640, 480));
    EXPECT_TRUE(sameQuadrants(quadrantColors(photo), raw.colors));
}

// Equal channels in each quadrant, since GREY carries brightness only; shades would come back
// without its colours and fail the comparison.
const Quadrants greys = {cv::Vec3b{30, 30, 30}, cv::Vec3b{90, 90, 90}, cv::Vec3b{160, 160, 160},
                         cv::Vec3b{220, 220, 220}};

// Nine formats, each with and without a stated line length, give 18 tests.
INSTANTIATE_TEST_SUITE_P(
    Formats, V4l2RawStreaming,
    testing::Combine(testing::Values(RawCase{"YUYV", V4L2_PIX_FMT_YUYV, shades},
                                     RawCase{"UYVY", V4L2_PIX_FMT_UYVY, shades},
                                     RawCase{"NV12", V4L2_PIX_FMT_NV12, shades},
                                     RawCase{"NV21", V4L2_PIX_FMT_NV21, shades},
                                     RawCase{"YU12", V4L2_PIX_FMT_YUV420, shades},
                                     RawCase{"YV12", V4L2_PIX_FMT_YVU420, shades},
                                     RawCase{"RGB3", V4L2_PIX_FMT_RGB24, shades},
                                     RawCase{"BGR3", V4L2_PIX_FMT_BGR24, shades},
                                     RawCase{"GREY", V4L2_PIX_FMT_GREY, greys}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<RawCase, bool>>& info) {
        // Keeps the two runs of a format apart, for example YUYV and YUYV_WithoutBytesPerLine.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "" : "_WithoutBytesPerLine");
    });

TEST(V4l2Streaming, ShortRawFramesArePassedOver) {
    const cv::Mat picture = quadrantPicture({320, 240}, shades);
    std::vector<std::uint8_t> whole = rawFrame(picture, V4L2_PIX_FMT_YUYV);
    // YUYV takes two bytes a pixel, so a whole frame is 320 * 240 * 2 = 153600 bytes. One byte
    // less is already too short: a partial picture is not shown, not even its complete lines.
    std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 1);
    ReplayedNode node = documentCamera();
    node.events = {frameOf(cut)};
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({320, 240}, previewBox, &sink)); // a YUYV-only size
    ASSERT_TRUE(nodes.waitUntilReplayed(10s));
    cv::Mat photo;
    // The short frame has been replayed, so the call can only run out its time; a short limit
    // keeps the test quick.
    EXPECT_FALSE(camera->grabFullFrame(photo, 50ms));
    camera->stop();

    EXPECT_EQ(nodes.formatsSet().at(0).pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_TRUE(sink.shown().empty());
}

// Each error belongs to one step of starting, in the order open, set format, request buffers. Zero
// lets that step succeed, so a case fails at exactly one point.
struct RefusalCase {
    const char* name;
    int openError;
    int setFormatError;
    int requestBuffersError;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class V4l2Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(V4l2Refusal, BusyOrRefusingCameraFailsToStartAndLeavesNothingOpen) {
    const RefusalCase& refusal = GetParam();
    ReplayedNode node = documentCamera();
    node.events = {frameOf(encodeMjpeg(quadrantPicture({640, 480}, shades)))};
    ReplayedVideoNodes nodes({node});
    // Enumerated before the errors are put in place, because a node that cannot be opened is left
    // out of the listing and there would be no camera to start.
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    // Listed while free; taken by another program before it is opened.
    nodes.change(node.path, [&](ReplayedNode& taken) {
        taken.openError = refusal.openError;
        taken.setFormatError = refusal.setFormatError;
        taken.requestBuffersError = refusal.requestBuffersError;
    });
    RecordingSink sink;

    EXPECT_FALSE(camera->start({640, 480}, previewBox, &sink));
    cv::Mat photo;
    EXPECT_FALSE(camera->grabFullFrame(photo, 50ms));
    // Matters most when a later step is refused: the node is open by then, and start() must close
    // it before returning false.
    EXPECT_EQ(nodes.openDescriptors(), 0);
    EXPECT_EQ(nodes.mappedBuffers(), 0);
    EXPECT_TRUE(sink.shown().empty());
    // A refused start is told by the return value alone; the sink hears nothing of it.
    EXPECT_EQ(sink.losses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, V4l2Refusal,
                         testing::Values(RefusalCase{"OpenBusy", EBUSY, 0, 0},
                                         RefusalCase{"StreamingElsewhere", 0, EBUSY, 0},
                                         RefusalCase{"NoBuffers", 0, 0, ENOMEM}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(V4l2Streaming, SizeTheCameraDoesNotOfferIsRefused) {
    ReplayedVideoNodes nodes({documentCamera()});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;
    // No format lists 1000x1000. The camera must refuse it rather than settle for a size close by.
    EXPECT_FALSE(camera->start({1000, 1000}, previewBox, &sink));
    EXPECT_EQ(nodes.openDescriptors(), 0);
}

TEST(V4l2Streaming, ShotFailsWhenTheCameraSendsNothing) {
    ReplayedVideoNodes nodes({documentCamera()}); // streams, but no frame ever comes
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({1920, 1080}, previewBox, &sink));
    cv::Mat photo;
    // Streaming works but no frame exists, so the call must give up when its time is over and
    // leave the photo untouched.
    EXPECT_FALSE(camera->grabFullFrame(photo, 100ms));
    camera->stop();
    EXPECT_TRUE(photo.empty());
    EXPECT_EQ(sink.losses(), 0) << "a silent camera is not a lost one";
}

TEST(V4l2Streaming, NoSinkCallAfterStopReturns) {
    ReplayedNode node = documentCamera();
    node.events = {frameOf(encodeMjpeg(quadrantPicture({640, 480}, shades)))};
    // Frames keep coming every 2 ms, so one is likely to be on its way just as stop() is called.
    // With a script that ran out, the test would prove little.
    node.repeatEvents = true;
    node.frameInterval = 2ms;
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({640, 480}, previewBox, &sink));
    ASSERT_TRUE(sink.waitForFrames(5));
    camera->stop();
    // Set only once stop() has returned: calls made while it is still running are allowed, later
    // ones are counted as errors.
    sink.markStopped();
    // A second check beside callsAfterStop(): the number of shown frames must not grow during the
    // wait that follows.
    const std::size_t shownAtStop = sink.shown().size();
    // Give a stray thread every chance to call in.
    nodes.waitUntilReplayed(100ms);

    EXPECT_EQ(sink.callsAfterStop(), 0);
    EXPECT_EQ(sink.shown().size(), shownAtStop);
    EXPECT_EQ(sink.losses(), 0);
    EXPECT_EQ(nodes.openDescriptors(), 0);
    EXPECT_EQ(nodes.mappedBuffers(), 0);
}

// Describes one run of failing dequeues: the errno, how often it repeats, and whether the camera
// must then be given up.
struct DequeueErrorCase {
    const char* name;
    int error;
    int times; // in a row, between two good frames
    bool lost;
};

std::ostream& operator<<(std::ostream& out, const DequeueErrorCase& c) {
    return out << c.name;
}

class V4l2DequeueError : public testing::TestWithParam<DequeueErrorCase> {};

// EIO may be temporary (V4L2 allows a driver to report a lost signal so); a
// few in a row are waited out, more, or any other error, mean the camera is gone.
TEST_P(V4l2DequeueError, TransientErrorsAreWaitedOutOthersLoseTheCamera) {
    const DequeueErrorCase& failure = GetParam();
    const auto before = encodeMjpeg(quadrantPicture({1280, 720}, shades));
    const auto after = encodeMjpeg(quadrantPicture({1280, 720}, otherShades));
    ReplayedNode node = documentCamera();
    node.events = {frameOf(before)};
    for (int i = 0; i < failure.times; ++i)
        node.events.push_back({{}, 0, Unplug::None, failure.error});
    // Proves that streaming went on after the errors. When the camera counts as lost, this frame
    // must never be shown, which leaves the sink with one frame.
    node.events.push_back(frameOf(after));
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({1280, 720}, previewBox, &sink));
    if (failure.lost) {
        ASSERT_TRUE(sink.waitForLoss());
        // Checked before stop(): by the time the sink learns of the loss, the node must already be
        // closed.
        EXPECT_EQ(nodes.openDescriptors(), 0);
        EXPECT_EQ(sink.shown().size(), 1u);
    } else {
        ASSERT_TRUE(sink.waitForFrames(2));
        cv::Mat photo;
        ASSERT_TRUE(camera->grabFullFrame(photo, 2s));
        EXPECT_TRUE(sameQuadrants(quadrantColors(photo), otherShades));
    }
    camera->stop();
    // A loss is reported exactly once, and the stop() that follows must not add another.
    EXPECT_EQ(sink.losses(), failure.lost ? 1 : 0);
    EXPECT_EQ(nodes.mappedBuffers(), 0);
}

// Five and six EIO errors mark both sides of the limit: five in a row are survived, the sixth
// loses the camera. EINVAL gets no such patience and ends it at the first.
INSTANTIATE_TEST_SUITE_P(Cases, V4l2DequeueError,
                         testing::Values(DequeueErrorCase{"OneIoError", EIO, 1, false},
                                         DequeueErrorCase{"FiveIoErrorsInARow", EIO, 5, false},
                                         DequeueErrorCase{"SixIoErrorsInARow", EIO, 6, true},
                                         DequeueErrorCase{"InvalidArgument", EINVAL, 1, true}),
                         [](const testing::TestParamInfo<DequeueErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// Says how the unplugging shows itself, in poll or in the dequeue, and under which path the device
// returns.
struct UnplugCase {
    const char* name;
    Unplug unplug;
    const char* pluggedBackAt;
};

std::ostream& operator<<(std::ostream& out, const UnplugCase& c) {
    return out << c.name;
}

class V4l2Unplug : public testing::TestWithParam<UnplugCase> {};

TEST_P(V4l2Unplug, UnpluggedCameraIsReleasedReportedAndReopensWhenBack) {
    const UnplugCase& unplug = GetParam();
    const auto before = encodeMjpeg(quadrantPicture({1280, 720}, shades));
    const auto after = encodeMjpeg(quadrantPicture({1280, 720}, otherShades));
    ReplayedNode node = documentCamera("/dev/video0");
    // The unplugging comes after two frames; the frame behind it must never arrive, so the sink
    // ends with two.
    node.events = {frameOf(before), frameOf(before), {{}, 0, unplug.unplug}, frameOf(before)};
    // The metadata node stays beside the camera and must not be taken for one.
    ReplayedVideoNodes nodes({node, metadataNode("/dev/video1")});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({1280, 720}, previewBox, &sink));
    ASSERT_TRUE(sink.waitForLoss());
    // Released completely before anyone closes it.
    EXPECT_EQ(nodes.openDescriptors(), 0);
    EXPECT_EQ(nodes.mappedBuffers(), 0);
    cv::Mat photo;
    EXPECT_FALSE(camera->grabFullFrame(photo, 2s)) << "a shot from a gone camera fails at once";
    EXPECT_EQ(sink.shown().size(), 2u);
    // The loss does not spoil the camera object: it can be asked to start again, and merely says
    // no while the device is away.
    EXPECT_FALSE(camera->start({1280, 720}, previewBox, &sink)) << "still unplugged";
    // Must be harmless although the camera has already released everything and the restart failed.
    camera->stop();

    // The same camera object is used again. When the device returns as /dev/video2, start() cannot
    // rely on the path it was listed under and has to find the device anew. The new frame has
    // other colours, so an old picture cannot pass for it.
    nodes.plugIn("/dev/video0", unplug.pluggedBackAt, {frameOf(after)});
    // A fresh sink separates the two sessions: the first must end with exactly one loss, which the
    // failed restart does not raise, and the second with none.
    RecordingSink again;
    ASSERT_TRUE(camera->start({1280, 720}, previewBox, &again));
    ASSERT_TRUE(again.waitForFrames(1));
    ASSERT_TRUE(camera->grabFullFrame(photo, 2s));
    camera->stop();

    EXPECT_EQ(sink.losses(), 1);
    EXPECT_EQ(again.losses(), 0);
    EXPECT_TRUE(sameQuadrants(quadrantColors(photo), otherShades));
    EXPECT_EQ(nodes.openDescriptors(), 0);
}

// The first two cases return under the old path and differ in where the unplugging is noticed; the
// third changes the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2Unplug,
    testing::Values(UnplugCase{"PollError", Unplug::OnPoll, "/dev/video0"},
                    UnplugCase{"DequeueError", Unplug::OnDequeue, "/dev/video0"},
                    UnplugCase{"BackUnderAnotherNumber", Unplug::OnPoll, "/dev/video2"}),
    [](const testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });
