// Smooth downscaling that stays cheap for 13-megapixel photographs: OpenCV's
// area averaging is fast for an exact halving and many times slower for any
// other factor, so a reduction is made of halvings and one last step of less
// than half, bilinear, where aliasing is slight.
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

// Shrinks `picture` to `size` (no larger than it on either side) into
// `result`, which must not share its pixels. Working storage is kept per thread.
void shrinkTo(const cv::Mat& picture, cv::Size size, cv::Mat& result);

// `picture` halved as shrinkTo halves it on its way to `size`, held in
// `storage` (or `picture` itself when it is not halved at all): shrinking it
// to `size` or anything smaller gives what shrinking `picture` would, at a
// fraction of the cost, so that one picture can be shrunk to several sizes
// cheaply.
cv::Mat halvedFor(const cv::Mat& picture, cv::Size size, cv::Mat& storage);

// The size of `picture` scaled so that its long side is at most `longSide`.
cv::Size sizeWithin(cv::Size picture, int longSide);

} // namespace pixolancer
