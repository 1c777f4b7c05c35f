// Erosion and dilation by a disc, as an opening of a mask takes them.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace pixolancer {

// Working storage of discMorphology, kept between calls.
struct DiscStorage {
    cv::Mat padded;            // the picture inside a border that takes no part
    std::vector<cv::Mat> runs; // per width on the way, the extremes over runs of it
};

// `from` (CV_8U) eroded, or dilated, by `disc`, a kernel of rows centred on
// its middle column as cv::MORPH_ELLIPSE makes them, into `to`: as cv::erode
// (cv::dilate) with a constant border that takes no part. The extreme over a
// row of the disc is that over a run of the row's width, and a run's is found
// from a run about half as wide by two shifted views: for a disc a few dozen
// pixels wide this takes a small share of the time of going over each of its
// pixels.
void discMorphology(bool erode, const cv::Mat& from, const cv::Mat& disc, DiscStorage& storage,
                    cv::Mat& to);

} // namespace pixolancer
