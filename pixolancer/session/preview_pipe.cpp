#include "preview_pipe.h"

#include "picture/photo_chain.h"

#include <exception>

namespace pixolancer {

void PreviewPipe::previewFrame(const cv::Mat& bgr) {
    // An exception would end the device's thread, and the program with it;
    // a frame that cannot be shown is skipped instead.
    try {
        processPreviewFrame(bgr, options_.snapshot(), shown_);
        slot_->put(shown_);
    } catch (const std::exception&) {
    }
}

void PreviewPipe::deviceLost() {
    lost_ = true;
    slot_->markLost();
}

} // namespace pixolancer
