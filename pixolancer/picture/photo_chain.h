// The option chain, once for the live picture and once for photographs, so
// that what the clerk sees is what gets written.
#pragma once

#include "picture_options.h"

#include <opencv2/core.hpp>

namespace pixolancer {

// Live picture at preview size: background and edges removed, rotated; the
// detected page (automatic crop) or the manual frame outlined, not cut.
void processPreviewFrame(const cv::Mat& frame, const PictureOptions& options, cv::Mat& shown);

// Photograph at full size: straightened and cropped to the page (automatic)
// or to the manual frame, background and edges removed, rotated, compressed.
void processPhoto(const cv::Mat& frame, const PictureOptions& options, cv::Mat& photo);

} // namespace pixolancer
