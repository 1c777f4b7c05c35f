// Takes a photograph: the device's newest full-size frame, through the
// picture options (processPhoto), into a JPEG file with the set quality and
// density. The frame and photo buffers and the encoder are kept between shots:
// fresh 13-megapixel buffers cost more than the shot itself. One thread only
// (the session's darkroom), whose picture-chain buffers are warmed with these.
#pragma once

#include "devices/capture_device.h"
#include "jpeg/jpeg_codec.h"
#include "picture/picture_options.h"

#include <atomic>
#include <opencv2/core.hpp>
#include <string>

namespace pixolancer {

class PhotoWriter {
public:
    bool take(CaptureDevice& device, const PictureOptions& options, const std::string& path);
    // Makes and touches the buffers a shot of a `full`-size frame with
    // `options` will use, so that the first shot costs what the later ones do:
    // about twice the frame's bytes, plus an eighth of them for the encoder.
    // Stops between steps once `calledOff` is set.
    void prepare(cv::Size full, const PictureOptions& options, const std::atomic<bool>& calledOff);

private:
    cv::Mat frame_;
    cv::Mat photo_;
    JpegWriter writer_;
};

} // namespace pixolancer
