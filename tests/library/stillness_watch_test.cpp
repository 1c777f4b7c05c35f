// Hands-free shooting on scripted sequences: the sequence camera's picture
// goes frame by frame, at its 20 frames a second, through the live picture's
// pipe with the stillness watch on; every page the pipe reports as settled
// is a photograph the station would take.
#include "devices/virtual/page_sequence.h"
#include "session/preview_pipe.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace pixolancer;
using namespace std::chrono_literals;
using K = SequenceStep::Kind;

namespace {

constexpr auto kFrame = 50ms;
const cv::Size kLiveSize(640, 360);

struct Played {
    std::vector<int> settledFrames; // frames on which a new page was reported
};

// Plays `script` once; a photograph is taken by other means on `takenAt`.
Played play(const SequenceScript& script, CutType cut, std::optional<int> takenAt = {}) {
    OptionStore options;
    options.change([cut](PictureOptions& o) { o.cutType = cut; });
    auto slot = std::make_shared<FrameSlot>();
    slot->setWatching(true);
    PreviewPipe pipe(options, slot);
    PageSequence picture(script);
    const auto start = StillnessWatch::Clock::time_point{} + 1h;
    Played played;
    cv::Mat frame;
    for (int tick = 0; tick < sequenceFrames(script); ++tick) {
        if (takenAt == tick)
            pipe.photographTaken();
        picture.draw(kLiveSize, static_cast<std::uint64_t>(tick), frame);
        pipe.previewFrameAt(frame, start + tick * kFrame);
        for (int n = slot->takeSettledPages(); n > 0; --n)
            played.settledFrames.push_back(tick);
    }
    return played;
}

struct SequenceCase {
    const char* title;
    SequenceScript script;
    // Frames on which a page comes to rest that should be photographed.
    std::vector<int> pagesAtRest;
    std::optional<int> takenAt;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.title;
}

class ScriptedSequence : public ::testing::TestWithParam<SequenceCase> {};

// One photograph per page at rest, after everything has stopped moving and
// no later than a second after.
TEST_P(ScriptedSequence, OnePhotographPerPageAtRestWithinASecond) {
    const SequenceCase& c = GetParam();
    for (const CutType cut : {CutType::Whole, CutType::Automatic}) {
        SCOPED_TRACE(cut == CutType::Whole ? "no crop" : "automatic crop");
        const Played played = play(c.script, cut, c.takenAt);
        ASSERT_EQ(played.settledFrames.size(), c.pagesAtRest.size());
        for (size_t i = 0; i < c.pagesAtRest.size(); ++i) {
            const auto after = (played.settledFrames[i] - c.pagesAtRest[i]) * kFrame;
            EXPECT_GE(after, StillnessWatch::kSettleTime - 3 * kFrame) << "page " << i;
            EXPECT_LE(after, 1000ms) << "page " << i;
        }
    }
}

// The frames are those of the scripts below: a page at rest from the first
// frame of a PageLies step that follows its slide.
const SequenceCase kSequences[] = {
    {"the standard pass: two pages, a hand over the first", standardSequence(), {50, 194}},
    {"a page already lying still when watching starts", {{K::PageLies, 60, 0}}, {0}},
    {"an empty desk with noise and drift only", {{K::EmptyDesk, 200}}, {}},
    {"a page lying still for long, with noise and drift only", {{K::PageLies, 200, 1}}, {0}},
    {"a page that rests too briefly",
     {{K::EmptyDesk, 10},
      {K::PageSlidesIn, 20, 0},
      {K::PageLies, 10, 0},
      {K::PageSlidesOut, 15, 0},
      {K::EmptyDesk, 40}},
     {}},
    {"a hand that keeps moving over the page",
     {{K::PageSlidesIn, 20, 0},
      {K::HandPasses, 30, 0},
      {K::HandPasses, 30, 0},
      {K::PageLies, 30, 0}},
     {80}},
    {"the same page taken away and laid down again",
     {{K::PageLies, 30, 0},
      {K::PageSlidesOut, 15, 0},
      {K::EmptyDesk, 30},
      {K::PageSlidesIn, 20, 0},
      {K::PageLies, 30, 0}},
     {0, 95}},
    {"one page swapped straight for another",
     {{K::PageLies, 30, 0},
      {K::PageSlidesOut, 15, 0},
      {K::PageSlidesIn, 20, 1},
      {K::PageLies, 30, 1}},
     {0, 65}},
    {"a page already photographed by a click",
     {{K::PageSlidesIn, 20, 0}, {K::PageLies, 40, 0}},
     {},
     25},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ScriptedSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return caseName(info.param.title); });

TEST(StillnessWatch, SwitchedOffReportsNothing) {
    OptionStore options;
    auto slot = std::make_shared<FrameSlot>();
    PreviewPipe pipe(options, slot);
    PageSequence picture({{K::PageLies, 40, 0}});
    cv::Mat frame;
    for (int tick = 0; tick < 40; ++tick) {
        picture.draw(kLiveSize, static_cast<std::uint64_t>(tick), frame);
        pipe.previewFrameAt(frame, StillnessWatch::Clock::time_point{} + tick * kFrame);
    }
    EXPECT_EQ(slot->takeSettledPages(), 0);
}

} // namespace
