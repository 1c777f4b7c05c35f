#include "photo_writer.h"

#include "picture/image_storage.h"
#include "picture/photo_chain.h"

namespace pixolancer {

namespace {

// A camera that sends nothing for this long is taken to have stalled.
constexpr std::chrono::milliseconds kFrameWait{2000};
// Room kept for the compressed photograph, as a share of the frame's bytes:
// enough for a page photographed at quality 90.
constexpr std::size_t kEncodedShare = 8;

} // namespace

bool PhotoWriter::take(CaptureDevice& device, const PictureOptions& options,
                       const std::string& path) {
    if (!device.grabFullFrame(frame_, kFrameWait) || frame_.empty())
        return false;
    processPhoto(frame_, options, photo_);
    if (photo_.empty() || photo_.depth() != CV_8U ||
        (photo_.channels() != 1 && photo_.channels() != 3))
        return false;
    const PixelOrder order = photo_.channels() == 1 ? PixelOrder::Gray : PixelOrder::Bgr;
    const ImageView view{photo_.data, photo_.cols, photo_.rows, photo_.step, order};
    return writer_.writeFile(path, view, {options.quality, options.dpiX, options.dpiY});
}

void PhotoWriter::prepare(cv::Size full, const PictureOptions& options,
                          const std::atomic<bool>& calledOff) {
    if (full.empty())
        return;
    fitImage(frame_, full, CV_8UC3);
    frame_.setTo(cv::Scalar::all(128)); // every page touched once, here
    if (calledOff)
        return;
    // A rehearsal on the blank frame sizes the chain's working images.
    processPhoto(frame_, options, photo_);
    if (calledOff)
        return;
    writer_.reserve(frame_.total() * frame_.elemSize() / kEncodedShare);
}

} // namespace pixolancer
