#include "preview_pipe.h"

#include <exception>

namespace pixolancer {

namespace {
const cv::Scalar kSettlingOutline(0, 190, 255);
} // namespace

void PreviewPipe::previewFrame(const cv::Mat& bgr) {
    previewFrameAt(bgr, StillnessWatch::Clock::now());
}

void PreviewPipe::previewFrameAt(const cv::Mat& bgr, StillnessWatch::Clock::time_point now) {
    // An exception would end the device's thread, and the program with it;
    // a frame that cannot be shown is skipped instead.
    try {
        PageOutline outline;
        watch(bgr, now, outline);
        processPreviewFrame(bgr, options_.snapshot(), shown_, &outline);
        pageSeen_ = outline.found;
        slot_->put(shown_);
    } catch (const std::exception&) {
    }
}

void PreviewPipe::watch(const cv::Mat& bgr, StillnessWatch::Clock::time_point now,
                        PageOutline& outline) {
    const bool watching = slot_->watching();
    if (watching != watching_) {
        watching_ = watching;
        watch_.reset(); // a page lying still when watching starts is new
    }
    if (!watching_)
        return;
    switch (watch_.look(bgr, now, pageSeen_)) {
    case StillnessWatch::Phase::Settling:
        outline.colour = kSettlingOutline;
        outline.alwaysLook = true;
        break;
    case StillnessWatch::Phase::Settled:
        slot_->markPageSettled();
        break;
    default:
        break;
    }
}

void PreviewPipe::deviceLost() {
    lost_ = true;
    slot_->markLost();
}

} // namespace pixolancer
