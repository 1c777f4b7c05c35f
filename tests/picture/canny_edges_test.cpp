#include "devices/document_scene.h"
#include "picture/canny_edges.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {
namespace {

struct EdgeCase {
    const char* name;
    cv::Size size;
    bool scene; // a page on a checked cloth, else noise
    double low;
    int aperture = 3; // of the Sobel filter the gradients come from
};

class CannyEdges : public testing::TestWithParam<EdgeCase> {};

// The edges are cv::Canny's own, pixel for pixel, on a textured picture full
// of maxima and on pictures of a few rows or columns, where the rows are
// joined across the stripes they are marked in; also with gradients far
// larger than a 3x3 filter's.
TEST_P(CannyEdges, AreThoseOfOpenCv) {
    const EdgeCase& c = GetParam();
    cv::Mat bgr;
    if (c.scene) {
        SceneSpec setup;
        setup.frame = c.size;
        setup.angleDegrees = 12;
        setup.pageHeight = 0.5;
        setup.deskPattern = DeskPattern::Checked;
        bgr = renderScene(setup).bgr;
    } else {
        bgr.create(c.size, CV_8UC3);
        cv::theRNG().state = 7;
        cv::randu(bgr, 0, 256);
    }
    cv::Mat gray, dx, dy, expected, edges;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(gray, gray, cv::Size(), 1.5);
    cv::Sobel(gray, dx, CV_16S, 1, 0, c.aperture);
    cv::Sobel(gray, dy, CV_16S, 0, 1, c.aperture);
    cv::Canny(dx, dy, expected, c.low, 2 * c.low, true);
    CannyStorage storage;
    // Twice, the second time in the storage of the first.
    for (int i = 0; i < 2; ++i) {
        cannyEdges(dx, dy, c.low, 2 * c.low, storage, edges);
        ASSERT_EQ(edges.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(edges != expected), 0);
    }
    EXPECT_GT(cv::countNonZero(expected), 0);
}

INSTANTIATE_TEST_SUITE_P(, CannyEdges,
                         testing::Values(EdgeCase{"checked_cloth", {960, 712}, true, 10},
                                         EdgeCase{"checked_cloth_faint", {480, 356}, true, 8},
                                         EdgeCase{"noise", {203, 300}, false, 10},
                                         EdgeCase{"noise_strong", {203, 300}, false, 40},
                                         EdgeCase{"noise_wide_filter", {203, 300}, false, 400, 5},
                                         EdgeCase{"few_rows", {61, 5}, false, 10},
                                         EdgeCase{"few_columns", {3, 40}, false, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pixolancer
