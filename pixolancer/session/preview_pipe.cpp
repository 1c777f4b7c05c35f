#include "preview_pipe.h"

#include <exception>

namespace pixolancer {

namespace {
const cv::Scalar kSettlingOutline(0, 190, 255);
// Frames between two looks for the page while the picture settles and none
// has been found yet.
constexpr int kLookEvery = 4;
} // namespace

void PreviewPipe::previewFrame(const cv::Mat& bgr) {
    previewFrameAt(bgr, StillnessWatch::Clock::now());
}

void PreviewPipe::previewFrameAt(const cv::Mat& bgr, StillnessWatch::Clock::time_point now) {
    // An exception would end the device's thread, and the program with it;
    // a frame that cannot be shown is skipped instead.
    try {
        const PictureOptions options = options_.snapshot();
        PageOutline outline;
        watch(bgr, now, options.rotateSteps, outline);
        processPreviewFrame(bgr, options, shown_, &outline);
        if (outline.look || options.cutType == CutType::Automatic) {
            settlingPage_ = outline.page;
            settlingTurn_ = options.rotateSteps;
        }
        slot_->put(shown_);
    } catch (const std::exception&) {
    }
}

void PreviewPipe::watch(const cv::Mat& bgr, StillnessWatch::Clock::time_point now, int turn,
                        PageOutline& outline) {
    const bool watching = slot_->watching();
    if (watching != watching_) {
        watching_ = watching;
        watch_.reset(); // a page lying still when watching starts is new
    }
    if (!watching_)
        return;
    const StillnessWatch::Phase phase = watch_.look(bgr, now, settlingPage_.has_value());
    if (phase != StillnessWatch::Phase::Settling) {
        settlingPage_.reset();
        settlingFrames_ = 0;
    }
    if (phase == StillnessWatch::Phase::Settled)
        slot_->markPageSettled();
    if (phase != StillnessWatch::Phase::Settling)
        return;
    outline.colour = kSettlingOutline;
    if (settlingPage_ && settlingTurn_ == turn)
        outline.page = settlingPage_;
    else
        outline.look = settlingFrames_ % kLookEvery == 0 || settlingPage_;
    ++settlingFrames_;
}

void PreviewPipe::deviceLost() {
    lost_ = true;
    slot_->markLost();
}

} // namespace pixolancer
