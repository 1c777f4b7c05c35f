// The option chain, once for the live picture and once for photographs, so
// that what the clerk sees is what gets written.
//
// Both work on the picture as it is shown, that is turned by rotateSteps
// quarter turns clockwise, in this order:
//   1. cut: automatic crop finds the page and (photographs only) straightens
//      it by a perspective warp to the size of its longer sides; without a
//      page, and for the other cut types, the whole picture;
//   2. black edge: rows and columns dark from end to end are trimmed, dark
//      areas still reaching in from the border are whitened;
//   3. background: the light is divided out, the paper turns white;
//   4. manual crop (photographs only): the manual frame, given in shares of
//      the picture as shown after steps 1 to 3, which is what the live
//      picture shows;
//   5. size (photographs only): the long side at most 2048 pixels when
//      compressed.
// The live picture outlines instead of cutting: the page found in green (or
// the colour the caller asks for), the manual frame in orange-red.
//
// Photographs are resampled once, straight to their final size; page and
// black edge are measured on a small copy first. Working images are kept per
// thread between calls.
//
// The result (`shown`, `photo`) keeps its storage from one call to the next
// when it alone owns it and it is large enough (see fitImage): it may then
// come back as a view whose rows are not contiguous, so read it through its
// step. A result whose pixels are still shared elsewhere is never written
// over. The result may be the frame itself.
#pragma once

#include "page_detector.h"
#include "picture_options.h"

#include <opencv2/core.hpp>
#include <optional>

namespace pixolancer {

// How the live picture outlines the page: in which colour, and which page.
// With automatic crop, or when `look` is set, the page is looked for;
// otherwise `page` is outlined as given (nothing when empty). The page
// outlined comes back in `page`, in the shown picture's turned coordinates
// before the black edge is trimmed.
struct PageOutline {
    cv::Scalar colour{0, 255, 0};
    bool look = false;
    std::optional<PageQuad> page;
};

// Live picture at preview size (a few milliseconds for 600 x 500).
void processPreviewFrame(const cv::Mat& frame, const PictureOptions& options, cv::Mat& shown,
                         PageOutline* outline = nullptr);

// Photograph at full size.
void processPhoto(const cv::Mat& frame, const PictureOptions& options, cv::Mat& photo);

} // namespace pixolancer
