// Watches the live picture for a page that has come to lie still, for
// hands-free shooting. Runs on the capture thread, on the small live frame.
//
// Each frame is reduced to a small grey copy whose brightness is scaled to a
// fixed mean, so that sensor noise averages out and auto-exposure drift
// cancels. Two copies differ when more than a small share of their pixels
// differ clearly: a hand or a page moving does that, a ticker or a few
// flickering pixels do not.
//
// The picture settles once it has not differed from where it came to rest
// for kSettleTime. It is then compared with the picture of the last page
// photographed (or the empty desk last seen): only a picture different from
// that, with a page in it, counts as a new page. A page already lying still
// when the watch starts counts as new.
#pragma once

#include <atomic>
#include <chrono>
#include <opencv2/core.hpp>

namespace pixolancer {

class StillnessWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettleTime{800};

    enum class Phase {
        Moving,   // the picture changes
        Settling, // still, but not for long enough yet; the page is wanted
        Settled,  // a new page lies still: shoot now (once per page)
        Resting,  // still, and nothing new: the page taken, or an empty desk
    };

    // The phase of the picture `bgr` seen at `now`. `page` says whether a
    // page has been found in the picture since it began to settle; it is
    // read only when settling ends.
    Phase look(const cv::Mat& bgr, Clock::time_point now, bool page);

    // Any thread: a photograph was just taken of what the camera shows, by
    // whatever means; that picture is not new any more.
    void photographTaken() { taken_ = true; }

    // Forgets the pictures seen, as if the watch had just started; a
    // photograph taken meanwhile still counts.
    void reset();

private:
    // Whether two reduced pictures show different scenes.
    static bool differ(const cv::Mat& a, const cv::Mat& b);
    // The reduced picture of `bgr` into `small`.
    static void reduce(const cv::Mat& bgr, cv::Mat& small);

    cv::Mat current_;
    cv::Mat resting_;   // where the picture came to rest
    cv::Mat reference_; // the last page taken, or the empty desk; empty: none
    Clock::time_point restingSince_{};
    bool decided_ = false;
    Phase last_ = Phase::Moving;
    std::atomic<bool> taken_{false};
};

} // namespace pixolancer
