#include "photo_writer.h"

#include "picture/photo_chain.h"

namespace pixolancer {

namespace {

// A camera that sends nothing for this long is taken to have stalled.
constexpr std::chrono::milliseconds kFrameWait{2000};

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

} // namespace pixolancer
