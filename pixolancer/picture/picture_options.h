// The picture options the station sets, as the picture pipeline reads them.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

namespace pixolancer {

enum class CutType { Whole = 0, Automatic = 1, Manual = 2 };

struct PictureOptions {
    CutType cutType = CutType::Whole;
    bool removeBackground = false;
    bool removeBlackEdge = false;
    bool compressed = false; // long side at most 2048 pixels
    int rotateSteps = 0;     // quarter turns clockwise, 0 to 3
    int quality = 75;
    int dpiX = 209;
    int dpiY = 209;
    // Manual crop frame in the shown (rotated) picture, as fractions 0..1 of
    // its width and height; empty until one has been dragged.
    std::optional<cv::Rect2d> manualFrame;
};

} // namespace pixolancer
