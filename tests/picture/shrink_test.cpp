#include "picture/shrink.h"

#include <gtest/gtest.h>

namespace pixolancer {
namespace {

struct Reduction {
    cv::Size picture;
    int halvedFor; // long side the picture is halved for
    int shrunkTo;  // long side of a copy then made from the halved picture
};

class HalvedPicture : public testing::TestWithParam<Reduction> {};

// A copy shrunk from the halved picture is the very copy shrunk from the
// picture itself, pixel for pixel, odd rows and columns included.
TEST_P(HalvedPicture, ShrinksToWhatThePictureItselfShrinksTo) {
    const Reduction& r = GetParam();
    cv::Mat picture(r.picture, CV_8UC3);
    cv::randu(picture, 0, 256);
    cv::Mat storage, fromHalved, fromPicture;
    const cv::Mat halved = halvedFor(picture, sizeWithin(picture.size(), r.halvedFor), storage);
    EXPECT_LE(halved.cols, picture.cols);
    const cv::Size size = sizeWithin(picture.size(), r.shrunkTo);
    shrinkTo(halved, size, fromHalved);
    shrinkTo(picture, size, fromPicture);
    ASSERT_EQ(fromHalved.size(), size);
    EXPECT_EQ(cv::norm(fromHalved, fromPicture, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , HalvedPicture,
    testing::Values(Reduction{{4208, 3120}, 960, 960}, Reduction{{4208, 3120}, 960, 480},
                    Reduction{{2591, 1943}, 960, 480}, Reduction{{1600, 1200}, 960, 480},
                    Reduction{{3001, 2001}, 700, 123}, Reduction{{640, 480}, 960, 480}));

} // namespace
} // namespace pixolancer
