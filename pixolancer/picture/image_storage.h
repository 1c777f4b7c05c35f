// Images whose storage is kept from one picture to the next: on this kind of
// machine fresh memory for a 13-megapixel frame costs more than the work done
// on it, and photographs change size from shot to shot (each page is cut to
// its own size).
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

// Makes `image` a size x type image. Storage it already owns alone and that
// is large enough is kept: the result is then a view into it whose rows are
// not contiguous (use its step). Anything else is allocated afresh, as
// cv::Mat::create would.
void fitImage(cv::Mat& image, cv::Size size, int type);

} // namespace pixolancer
