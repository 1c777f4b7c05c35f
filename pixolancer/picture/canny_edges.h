// Canny's edges from gradients already filtered.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace pixolancer {

// Working storage of cannyEdges, kept between calls.
struct CannyStorage {
    cv::Mat magnitudes; // CV_32S, squared, with a border of zeros
    cv::Mat marks;      // per pixel: none, candidate or edge, with a border of none
    std::vector<std::vector<uchar*>> stacks, borders; // per stripe of rows
};

// The edges cv::Canny(dx, dy, edges, low, high, true) finds, to the pixel:
// local maxima of the gradient's magnitude across its direction above `low`,
// joined to one above `high`. The maxima are found for several pixels at a
// time without a branch per pixel, which a textured desk, with many pixels
// above `low`, makes costly.
void cannyEdges(const cv::Mat& dx, const cv::Mat& dy, double low, double high,
                CannyStorage& storage, cv::Mat& edges);

} // namespace pixolancer
