// A scripted day at the desk, for watching hands-free shooting: pages slide
// in and out, a hand passes over them, they lie still, the desk is emptied;
// sensor noise and a slow brightness drift run throughout, and the frame
// counter ticks on the desk. The script repeats from its start.
//
// Built from the document cameras' scene (document_scene.h): the desk, the
// page and the hand are rendered once per size as layers, and every frame is
// put together from them, so that frames stay cheap at any resolution.
#pragma once

#include "devices/document_scene.h"
#include "devices/virtual/size_cache.h"
#include "devices/virtual/virtual_camera.h"

#include <memory>
#include <vector>

namespace pixolancer {

struct SequenceStep {
    enum class Kind {
        EmptyDesk,     // no page
        PageSlidesIn,  // the page comes in from the left, slowing down
        PageLies,      // the page lies still
        HandPasses,    // a hand comes in from the right over the page and leaves
        PageSlidesOut, // the page leaves to the right, speeding up
    };
    Kind kind = Kind::EmptyDesk;
    int frames = 1; // at the virtual cameras' 20 frames a second
    int page = 0;   // which of the two pages: 0 or 1
};

using SequenceScript = std::vector<SequenceStep>;

// The script the "sequence" camera plays: two pages that each come to lie
// still once, a hand over the first, an empty desk before and after.
SequenceScript standardSequence();

// Frames in one pass of `script`.
int sequenceFrames(const SequenceScript& script);

// Resolutions of the sequence camera, in the order it lists them.
std::vector<Resolution> sequenceCameraResolutions();

class PageSequence final : public VirtualPicture {
public:
    explicit PageSequence(SequenceScript script) : script_(std::move(script)) {}

    void draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) override;
    void prepare(cv::Size size) override { layers(size); }

private:
    struct Layer {
        cv::Mat bgr;  // the frame as rendered with this layer in it
        cv::Mat mask; // where the layer lies in that frame
        cv::Rect box; // the mask's bounds
    };
    struct Layers {
        cv::Mat desk;
        Layer pages[2];
        Layer hand;
    };

    std::shared_ptr<const Layers> layers(cv::Size size) {
        return rendered_.get(size, [this](cv::Size at) { return render(at); });
    }
    std::shared_ptr<const Layers> render(cv::Size size) const;

    const SequenceScript script_;
    SizeCache<std::shared_ptr<const Layers>> rendered_{3};
};

} // namespace pixolancer
