// Which nodes become cameras, and the sizes each offers.
#include "devices/v4l2/v4l2_device_list.h"
#include "v4l2/document_camera.h"

#include <gtest/gtest.h>

using namespace ombra_test;
using pixolancer::Resolution;

namespace {

// Checks enumerateV4l2Devices against replayed nodes, so no hardware is needed. A test describes
// its nodes, wraps them in ReplayedVideoNodes, enumerates them and compares the result with a
// complete expected list. Because whole vectors are compared, a missing, extra, duplicated or
// reordered entry fails as surely as a wrong one. Names show which nodes became cameras, and
// previewResolutions() shows how the formats of one node merge into a single list of sizes.
std::vector<std::string>
namesOf(const std::vector<std::unique_ptr<pixolancer::CaptureDevice>>& devices) {
    std::vector<std::string> names;
    for (const auto& device : devices)
        names.push_back(device->name());
    return names;
}

} // namespace

TEST(V4l2Listing, CaptureNodesBecomeCamerasNamedByCardInNodeOrder) {
    // A capture node whose only format is H.264 gives no camera, even though it opens without
    // trouble.
    ReplayedNode h264Only;
    h264Only.path = "/dev/video2";
    h264Only.card = "Conference Camera";
    h264Only.formats = {{V4L2_PIX_FMT_H264, {{1920, 1080}}, std::nullopt}};
    ReplayedNode locked = documentCamera("/dev/video3");
    locked.card = "Locked Camera";
    // A node that cannot be opened is passed over without ending the listing: the camera on
    // /dev/video6, further on, must still be found.
    locked.openError = EACCES;
    ReplayedNode output;
    output.path = "/dev/video4";
    output.card = "Loopback Output";
    // Has streaming and a raw format like a camera, but its capability is output rather than
    // capture, which alone must rule it out.
    output.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    output.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}, std::nullopt}};
    ReplayedNode second = documentCamera("/dev/video6");
    second.card = "Second Camera";
    // A bus address of its own makes this a second physical camera rather than another node of the
    // first.
    second.busInfo = "usb-0000:00:14.0-3";

    ReplayedVideoNodes nodes({documentCamera("/dev/video0"), metadataNode("/dev/video1"), h264Only,
                              locked, output, second});
    const auto cameras = pixolancer::enumerateV4l2Devices(nodes);

    EXPECT_EQ(namesOf(cameras), (std::vector<std::string>{documentCameraCard, "Second Camera"}));
    for (const auto& camera : cameras) {
        // Neither camera has a separate still source, so a photograph has to come out of the video
        // stream.
        EXPECT_FALSE(camera->hasStillPin());
        EXPECT_TRUE(camera->stillResolutions().empty());
    }
    EXPECT_EQ(nodes.openDescriptors(), 0) << "listing leaves no node open";
}

TEST(V4l2Listing, MjpegSizesComeFirstThenRawSizesNotYetListed) {
    ReplayedVideoNodes nodes({documentCamera()});
    const auto cameras = pixolancer::enumerateV4l2Devices(nodes);
    ASSERT_EQ(cameras.size(), 1u);

    const std::vector<Resolution> expected = {
        {4208, 3120}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1920, 1080}, {1600, 1200},
        {1280, 720},  {1024, 768},  {640, 480},   {320, 240},   {160, 120}};
    EXPECT_EQ(cameras[0]->previewResolutions(), expected);
}

TEST(V4l2Listing, FormatsAreTakenInPreferenceNotInTheDevicesOrder) {
    // Some cameras list their raw format before MJPEG; the sizes still come
    // MJPEG first, and NV12 after YUYV.
    ReplayedNode camera = documentCamera();
    // MJPEG gives 1920x1080 and 640x480; YUYV adds only 352x288, its 640x480 being listed already;
    // NV12 then adds only 800x600. The H.264 size, 3840x2160, must not appear at all.
    camera.formats = {
        {V4L2_PIX_FMT_NV12, {{800, 600}, {640, 480}}, std::nullopt},
        {V4L2_PIX_FMT_YUYV, {{640, 480}, {352, 288}}, std::nullopt},
        {V4L2_PIX_FMT_H264, {{3840, 2160}}, std::nullopt},
        {V4L2_PIX_FMT_MJPEG, {{1920, 1080}, {640, 480}}, std::nullopt},
    };
    ReplayedVideoNodes nodes({camera});
    const auto cameras = pixolancer::enumerateV4l2Devices(nodes);
    ASSERT_EQ(cameras.size(), 1u);

    const std::vector<Resolution> expected = {{1920, 1080}, {640, 480}, {352, 288}, {800, 600}};
    EXPECT_EQ(cameras[0]->previewResolutions(), expected);
}

TEST(V4l2Listing, StepwiseRangeOffersTheUsualSizesInsideItAndItsLargest) {
    ReplayedNode camera = documentCamera();
    v4l2_frmsize_stepwise range{};
    range.min_width = 128;
    range.max_width = 1984;
    range.step_width = 64;
    range.min_height = 120;
    range.max_height = 1200;
    range.step_height = 8;
    // No discrete sizes, only the range. The largest size, 1984x1200, is on the steps ((1984 -
    // 128) / 64 = 29) and is offered although it is not one of the usual sizes.
    camera.formats = {{V4L2_PIX_FMT_YUYV, {}, range}};
    ReplayedVideoNodes nodes({camera});
    const auto cameras = pixolancer::enumerateV4l2Devices(nodes);
    ASSERT_EQ(cameras.size(), 1u);

    // 800 is off the width steps ((800 - 128) / 64 = 10.5); 2048x1536 and
    // larger lie outside the range.
    const std::vector<Resolution> expected = {{320, 240},   {640, 480},  {1024, 768},
                                              {1280, 720},  {1280, 960}, {1600, 1200},
                                              {1920, 1080}, {1984, 1200}};
    EXPECT_EQ(cameras[0]->previewResolutions(), expected);
}

// A driver decides when its listings end; one that offers without end is cut
// off at bounds no camera comes near: 256 sizes a format, 64 formats.
TEST(V4l2Listing, EndlessListingsAreCutOff) {
    ReplayedNode endless = documentCamera();
    std::vector<Resolution> sizes;
    // Every size is different, so dropping duplicates cannot shorten the list and only the bound
    // can.
    for (int i = 1; i <= 1000; ++i)
        sizes.push_back({16 * i, 12 * i});
    endless.formats = {{V4L2_PIX_FMT_MJPEG, sizes, std::nullopt}};
    // With MJPEG first, these 200 entries put the YUYV format at place 202, well beyond the 64
    // that are read. Were it reached, 7x5 would follow the MJPEG sizes.
    for (int i = 0; i < 200; ++i)
        endless.formats.push_back({V4L2_PIX_FMT_H264, {{640, 480}}, std::nullopt});
    endless.formats.push_back({V4L2_PIX_FMT_YUYV, {{7, 5}}, std::nullopt}); // past the bound

    ReplayedVideoNodes nodes({endless});
    const auto cameras = pixolancer::enumerateV4l2Devices(nodes);

    ASSERT_EQ(cameras.size(), 1u);
    const std::vector<Resolution> listed = cameras[0]->previewResolutions();
    // The last size kept is the 256th, 4096x3072.
    EXPECT_EQ(listed, std::vector<Resolution>(sizes.begin(), sizes.begin() + 256));
}
