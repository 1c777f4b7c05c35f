// MJPEG frames: the live picture decoded for speed, the photograph exactly.
#include "devices/document_scene.h"
#include "devices/v4l2/frame_conversion.h"
#include "v4l2/test_frames.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <opencv2/imgproc.hpp>

using namespace pixolancer;

// One converter serves both calls, so the test also catches settings of the fast live decoding
// that linger into the photograph.
TEST(FrameConversion, PhotographIsDecodedExactlyAfterAFastLivePicture) {
    SceneSpec setup;
    setup.frame = {1920, 1080};
    const std::vector<std::uint8_t> frame = ombra_test::encodeMjpeg(renderScene(setup).bgr);
    const FrameLayout layout{V4L2_PIX_FMT_MJPEG, 1920, 1080, 0};
    FrameConverter converter;
    cv::Mat live, photo;
    ASSERT_TRUE(converter.convert(frame.data(), frame.size(), layout, {585, 506}, live));
    // The clone gives the live picture pixels of its own, which the second conversion cannot
    // overwrite.
    live = live.clone();
    ASSERT_TRUE(converter.convert(frame.data(), frame.size(), layout, {}, photo));

    JpegReader exact;
    PixelBuffer decoded;
    ASSERT_TRUE(exact.decode(frame.data(), frame.size(), 0, 0, PixelOrder::Bgr, decoded));
    // The Mat borrows the bytes without copying them, so `decoded` must outlive it; the stride
    // covers rows padded beyond their pixels.
    const cv::Mat reference(decoded.height, decoded.width, CV_8UC3, decoded.bytes.data(),
                            decoded.stride);
    // Must come before the norm, which throws when the sizes differ.
    ASSERT_EQ(photo.size(), reference.size());
    EXPECT_EQ(cv::norm(photo, reference, cv::NORM_INF), 0) << "the photograph, to the bit";

    // The live picture looks like the exact picture brought to its size.
    cv::Mat shrunk;
    cv::resize(reference, shrunk, live.size(), 0, 0, cv::INTER_AREA);
    cv::Mat difference;
    cv::absdiff(live, shrunk, difference);
    // Channel 0 is blue: on average it may differ by less than 3 of 255 levels.
    EXPECT_LT(cv::mean(difference)[0], 3.0);
}
