#include "stillness_watch.h"

#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

// Long side of the reduced picture: a 640-pixel frame is averaged over 8 x 8
// pixels, which leaves sensor noise a fraction of a grey level.
constexpr int kReducedSide = 80;
constexpr double kMeanGrey = 128;
// A pixel has changed when it moved by this many grey levels...
constexpr int kChangedLevel = 24;
// ...and a picture when this share of its pixels did. A counter or clock on
// the desk stays well below; a hand over the page or a page swap lies far
// above.
constexpr double kChangedShare = 0.015;

} // namespace

void StillnessWatch::reduce(const cv::Mat& bgr, cv::Mat& small) {
    // Whole blocks of pixels, averaged: OpenCV's area averaging is several
    // times faster for a whole factor than for any other.
    const int block = std::max(1, std::max(bgr.cols, bgr.rows) / kReducedSide);
    const cv::Size size(std::max(1, bgr.cols / block), std::max(1, bgr.rows / block));
    const cv::Rect whole(0, 0, std::min(bgr.cols, size.width * block),
                         std::min(bgr.rows, size.height * block));
    thread_local cv::Mat shrunk;
    cv::resize(bgr(whole), shrunk, size, 0, 0, cv::INTER_AREA);
    cv::cvtColor(shrunk, small, cv::COLOR_BGR2GRAY);
    const double mean = cv::mean(small)[0];
    if (mean > 1)
        small.convertTo(small, CV_8U, kMeanGrey / mean);
}

bool StillnessWatch::differ(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size())
        return true;
    thread_local cv::Mat difference;
    cv::absdiff(a, b, difference);
    const int changed = cv::countNonZero(difference > kChangedLevel);
    return changed > kChangedShare * double(a.total());
}

void StillnessWatch::reset() {
    resting_.release();
    reference_.release();
    decided_ = false;
    last_ = Phase::Moving;
}

StillnessWatch::Phase StillnessWatch::look(const cv::Mat& bgr, Clock::time_point now, bool page) {
    reduce(bgr, current_);
    if (taken_.exchange(false)) {
        current_.copyTo(reference_);
        decided_ = true;
    }
    if (resting_.empty() || differ(current_, resting_)) {
        current_.copyTo(resting_);
        restingSince_ = now;
        decided_ = false;
        return last_ = Phase::Moving;
    }
    if (decided_ || (!reference_.empty() && !differ(current_, reference_)))
        return last_ = Phase::Resting;
    // The page is looked for on settling frames: at least one comes first.
    if (now - restingSince_ < kSettleTime || last_ != Phase::Settling)
        return last_ = Phase::Settling;
    // Settled: a new page, or an empty desk to compare the next page with.
    decided_ = true;
    current_.copyTo(reference_);
    return last_ = page ? Phase::Settled : Phase::Resting;
}

} // namespace pixolancer
