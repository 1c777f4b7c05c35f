// How bright the paper is in a picture: the page is the brightest thing in
// it, so a high percentile of the brightness stands for it.
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

// Brightness (0 to 255) reached by the brightest `share` of an 8-bit gray picture.
int brightestLevel(const cv::Mat& gray, double share);

} // namespace pixolancer
