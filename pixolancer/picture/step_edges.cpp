// Edges that step between two flat areas of different brightness.
#include "canny_edges.h"
#include "image_storage.h"
#include "page_detector.h"
#include "page_detector_levels.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

void PageDetector::findStepEdges() {
    fitImage(gradX_, gray_.size(), CV_16S);
    fitImage(gradY_, gray_.size(), CV_16S);
    fitImage(edges_, gray_.size(), CV_8U);
    // Either gradient is filtered on one thread: the two go side by side.
    cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& range) {
        for (int dy = range.start; dy < range.end; ++dy)
            cv::Sobel(gray_, dy ? gradY_ : gradX_, CV_16S, 1 - dy, dy, 3, 1, 0,
                      cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
    });
    // Low thresholds: a page on a pale desk makes a faint edge; what is not
    // a border is sorted out below and by the scoring.
    const double edgeLevel = step_ == stepLevel ? stepEdgeLevel : faintEdgeLevel;
    cannyEdges(gradX_, gradY_, edgeLevel, 2 * edgeLevel, canny_, edges_);

    // Keep edges between two flat areas of different brightness; the thin
    // strokes of text and rules are dark on both sides' far side alike.
    // Each row of edges is judged on its own, so rows go side by side.
    const cv::Rect inside(0, 0, gray_.cols, gray_.rows);
    cv::parallel_for_(cv::Range(0, edges_.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uchar* edge = edges_.ptr<uchar>(y);
            const short* gx = gradX_.ptr<short>(y);
            const short* gy = gradY_.ptr<short>(y);
            for (int x = 0; x < edges_.cols; ++x) {
                if (!edge[x])
                    continue;
                const float reachPerGradient =
                    stepReach / std::sqrt(float(gx[x] * gx[x] + gy[x] * gy[x]));
                const cv::Point2f n(gx[x] * reachPerGradient, gy[x] * reachPerGradient);
                const cv::Point a(cvRound(x + n.x), cvRound(y + n.y));
                const cv::Point b(cvRound(x - n.x), cvRound(y - n.y));
                if (!inside.contains(a) || !inside.contains(b) ||
                    gray_.at<uchar>(a) - gray_.at<uchar>(b) < step_)
                    edge[x] = 0;
            }
        }
    });
}

} // namespace pixolancer
