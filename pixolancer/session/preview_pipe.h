// What the device's preview frames go through on its thread before the live
// view shows them: the picture options (processPreviewFrame), then the slot,
// which scales them to the box and wakes the GUI thread.
#pragma once

#include "devices/capture_device.h"
#include "session/option_store.h"
#include "view/frame_slot.h"

#include <atomic>
#include <memory>

namespace pixolancer {

class PreviewPipe final : public FrameSink {
public:
    PreviewPipe(const OptionStore& options, std::shared_ptr<FrameSlot> slot)
        : options_(options), slot_(std::move(slot)) {}

    void previewFrame(const cv::Mat& bgr) override;
    void deviceLost() override;

    bool lost() const { return lost_; }
    const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

private:
    const OptionStore& options_;
    const std::shared_ptr<FrameSlot> slot_;
    cv::Mat shown_;
    std::atomic<bool> lost_{false};
};

} // namespace pixolancer
