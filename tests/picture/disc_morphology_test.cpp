#include "picture/disc_morphology.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {
namespace {

struct Opening {
    cv::Size picture;
    int disc;  // width and height of the ellipse
    bool mask; // 0 and 255 only, as a thresholded picture is
};

class DiscMorphology : public testing::TestWithParam<Opening> {};

// Erosion and dilation are cv::erode's and cv::dilate's by the same ellipse,
// pixel for pixel, up to the picture's borders, and in the storage of a
// larger picture before; a picture that is a view of a larger image is taken
// alone, whatever lies around it.
TEST_P(DiscMorphology, IsOpenCvsByTheEllipse) {
    const Opening& o = GetParam();
    cv::theRNG().state = 11;
    cv::Mat around(o.picture.height + 20, o.picture.width + 20, CV_8U);
    cv::randu(around, 0, 256);
    cv::Mat picture = around(cv::Rect({10, 10}, o.picture));
    if (o.mask) {
        // Blobs of a few pixels, not single ones.
        cv::GaussianBlur(picture, picture, cv::Size(), 2);
        cv::threshold(picture, picture, 127, 255, cv::THRESH_BINARY);
    }
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {o.disc, o.disc});
    DiscStorage storage;
    cv::Mat larger(o.picture.height + 40, o.picture.width + 30, CV_8U, cv::Scalar(0)), result;
    discMorphology(true, larger, disc, storage, result);
    for (const bool erode : {true, false}) {
        cv::Mat expected;
        if (erode)
            cv::erode(picture.clone(), expected, disc, {-1, -1}, 1, cv::BORDER_CONSTANT,
                      cv::morphologyDefaultBorderValue());
        else
            cv::dilate(picture.clone(), expected, disc, {-1, -1}, 1, cv::BORDER_CONSTANT,
                       cv::morphologyDefaultBorderValue());
        discMorphology(erode, picture, disc, storage, result);
        ASSERT_EQ(result.size(), expected.size());
        EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0) << (erode ? "eroded" : "dilated");
    }
}

INSTANTIATE_TEST_SUITE_P(, DiscMorphology,
                         testing::Values(Opening{{960, 712}, 23, true},
                                         Opening{{480, 356}, 9, true},
                                         Opening{{200, 150}, 41, true}, Opening{{97, 61}, 3, false},
                                         Opening{{97, 61}, 31, false},
                                         Opening{{20, 7}, 25, false}));

} // namespace
} // namespace pixolancer
