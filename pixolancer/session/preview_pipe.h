// What the device's preview frames go through on its thread before the live
// view shows them: the picture options (processPreviewFrame), then the slot,
// which scales them to the box and wakes the GUI thread. While the slot asks
// for it, the stillness watch looks at each frame first; the page outline
// turns amber while the picture settles, and each new page that has come to
// lie still is reported through the slot.
#pragma once

#include "devices/capture_device.h"
#include "picture/photo_chain.h"
#include "session/option_store.h"
#include "session/stillness_watch.h"
#include "view/frame_slot.h"

#include <atomic>
#include <memory>
#include <optional>

namespace pixolancer {

class PreviewPipe final : public FrameSink {
public:
    PreviewPipe(const OptionStore& options, std::shared_ptr<FrameSlot> slot)
        : options_(options), slot_(std::move(slot)) {}

    void previewFrame(const cv::Mat& bgr) override;
    void deviceLost() override;

    // previewFrame for a frame seen at `now`.
    void previewFrameAt(const cv::Mat& bgr, StillnessWatch::Clock::time_point now);

    // Any thread: a photograph was taken of what the camera shows now. Only
    // one taken while the watch is on counts.
    void photographTaken() {
        if (slot_->watching())
            watch_.photographTaken();
    }

    bool lost() const { return lost_; }
    const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

private:
    void watch(const cv::Mat& bgr, StillnessWatch::Clock::time_point now, int turn,
               PageOutline& outline);

    const OptionStore& options_;
    const std::shared_ptr<FrameSlot> slot_;
    cv::Mat shown_;
    std::atomic<bool> lost_{false};

    StillnessWatch watch_;
    bool watching_ = false;
    // While the picture settles it does not move, so a page found in it
    // stays where it is: it is looked for now and then until found, and
    // then only outlined. Kept with the turn it was found at.
    std::optional<PageQuad> settlingPage_;
    int settlingTurn_ = 0;
    int settlingFrames_ = 0;
};

} // namespace pixolancer
