#include "preview_pipe.h"

#include "picture/photo_chain.h"

namespace pixolancer {

void PreviewPipe::previewFrame(const cv::Mat& bgr) {
    processPreviewFrame(bgr, options_.snapshot(), shown_);
    slot_->put(shown_);
}

void PreviewPipe::deviceLost() {
    lost_ = true;
    slot_->markLost();
}

} // namespace pixolancer
