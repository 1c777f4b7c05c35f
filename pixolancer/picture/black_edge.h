// Dark margins left around the page (desk, shadows): rows and columns that
// are dark from end to end are trimmed; dark areas that reach in from the
// border of what is kept are whitened.
#pragma once

#include <opencv2/core.hpp>

namespace pixolancer {

class BlackEdge {
public:
    // Finds the margins on a small copy of the picture (BGR, a few hundred
    // pixels across is plenty).
    void measure(const cv::Mat& smallBgr);

    // The part of the picture to keep, in shares of its width and height.
    cv::Rect2d kept() const { return kept_; }

    // Marks the dark border areas found by measure() in `bgr`, which shows
    // `area` (shares of the measured picture) at any scale. Marking looks at
    // the picture as it came, before other changes to its brightness.
    void mark(const cv::Mat& bgr, const cv::Rect2d& area);

    // Whitens what mark() marked in the same picture.
    void whitenMarked(cv::Mat& bgr) const;

private:
    // Marks what is dark in `strip` of the picture and reaches its outer side.
    void markReaching(const cv::Mat& bgr, const cv::Rect& strip, int limit, bool alongRows,
                      bool farSide);

    cv::Mat gray_;
    cv::Mat dark_;
    cv::Mat labels_;
    // Dark areas touching the kept part's border (255) and a ring around them (127).
    cv::Mat border_;
    cv::Mat ring_;
    cv::Mat scaled_; // border_ at the scale of the picture being whitened
    cv::Mat marked_; // what to whiten: the part of scaled_ over the picture
    cv::Mat stripDark_;
    cv::Rect2d kept_{0, 0, 1, 1};
    int darkLimit_ = 0;
    bool anyBorder_ = false;
    bool anyMarked_ = false;
};

} // namespace pixolancer
