// Images whose storage is kept from one picture to the next: on this kind of
// machine fresh memory for a 13-megapixel frame costs more than the work done
// on it, and photographs change size from shot to shot (each page is cut to
// its own size).
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

// Makes `image` a size x type image. Storage it already owns alone and that
// is large enough is kept: the result is then a view into it whose rows may
// not be contiguous (use its step). Pixels shared with another cv::Mat are
// never written over: the image gets fresh storage instead. Pixels the
// caller lent (no owner) are used as they are when the size is right.
void fitImage(cv::Mat& image, cv::Size size, int type);

} // namespace pixolancer
