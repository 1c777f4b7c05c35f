// OpenCV's images on huge pages (see jpeg/huge_pages.h): the frames, the
// picture chain's working images and the virtual cameras' renders.
#pragma once

namespace pixolancer {

// From now on every cv::Mat of the process of a few MiB or more asks for huge
// pages. OpenCV's allocator is the process's own, so images of a program
// that uses the library get them too. Once per process; any thread.
void useHugePagesForBigPictures();

} // namespace pixolancer
