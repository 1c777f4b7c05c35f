/*
 * Walks a brightness histogram down from white until the wanted share of pixels is counted.
 */
#include "paper_brightness.h"

#include <array>

namespace pixolancer {

int brightestLevel(const cv::Mat& gray, double share) {
    CV_Assert(gray.type() == CV_8UC1);
    std::array<int, 256> histogram{};
    for (int y = 0; y < gray.rows; ++y) {
        const uchar* row = gray.ptr<uchar>(y);
        for (int x = 0; x < gray.cols; ++x)
            ++histogram[row[x]];
    }
    const double wanted = share * static_cast<double>(gray.total());
    double seen = 0;
    for (int v = 255; v > 0; --v) {
        seen += histogram[v];
        // A share of 0 or an empty picture gives 255 at once, as no pixels are wanted.
        if (seen >= wanted)
            return v;
    }
    return 0;
}

} // namespace pixolancer
