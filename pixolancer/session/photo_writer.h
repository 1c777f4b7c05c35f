// Takes a photograph: the device's newest full-size frame, through the
// picture options (processPhoto), into a JPEG file with the set quality and
// density. The frame and photo buffers and the encoder are kept between shots:
// fresh 13-megapixel buffers cost more than the shot itself. One shot at a time.
#pragma once

#include "devices/capture_device.h"
#include "jpeg/jpeg_codec.h"
#include "picture/picture_options.h"

#include <opencv2/core.hpp>
#include <string>

namespace pixolancer {

class PhotoWriter {
public:
    bool take(CaptureDevice& device, const PictureOptions& options, const std::string& path);

private:
    cv::Mat frame_;
    cv::Mat photo_;
    JpegWriter writer_;
};

} // namespace pixolancer
