/*
 * Cuts one convex polygon down to the part inside another by clipping it against each side in
 * turn, the result of one cut being the subject of the next.
 */
#include "convex_part.h"

namespace pixolancer {

std::vector<cv::Point2f> convexPart(std::vector<cv::Point2f> subject,
                                    const std::vector<cv::Point2f>& clip) {
    // Twice the signed area of `clip`; its sign makes side() positive inside for either turning
    // sense.
    double turning = 0;
    for (size_t i = 0; i < clip.size(); ++i)
        turning += clip[i].cross(clip[(i + 1) % clip.size()]);
    const double sense = turning >= 0 ? 1 : -1;
    std::vector<cv::Point2f> kept;
    for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
        const cv::Point2f a = clip[i], b = clip[(i + 1) % clip.size()];
        const auto side = [&](cv::Point2f p) { return sense * double((b - a).cross(p - a)); };
        kept.clear();
        for (size_t j = 0; j < subject.size(); ++j) {
            const cv::Point2f p = subject[j], q = subject[(j + 1) % subject.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                kept.push_back(p);
            // With sp = 3 and sq = -1 the crossing lies 3/4 of the way to q; differing signs keep
            // the divisor from being zero.
            if ((sp >= 0) != (sq >= 0))
                kept.push_back(p + (q - p) * float(sp / (sp - sq)));
        }
        subject.swap(kept);
    }
    if (subject.size() < 3)
        subject.clear();
    return subject;
}

} // namespace pixolancer
