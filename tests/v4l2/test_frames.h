// Frames as cameras send them, made from known pictures: MJPEG encoded the
// way UVC cameras do (4:2:2, standard Huffman tables), damaged variants, and
// the raw formats.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace ombra_test {

using Quadrants = std::array<cv::Vec3b, 4>; // top-left, top-right, bottom-left, bottom-right

// A picture of four flat quadrants, BGR.
cv::Mat quadrantPicture(cv::Size size, const Quadrants& colors);

// The mean colour around the centre of each quadrant of `bgr`.
Quadrants quadrantColors(const cv::Mat& bgr);

// True when each quadrant is within `tolerance` of `expected` in every channel.
bool sameQuadrants(const Quadrants& seen, const Quadrants& expected, int tolerance = 10);

std::vector<std::uint8_t> encodeMjpeg(const cv::Mat& bgr, int quality = 85);
// The same frame with its Huffman table segments removed, as many UVC cameras send it.
std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t>& jpeg);
// The first `fraction` of the frame, as when a USB transfer was lost.
std::vector<std::uint8_t> cutShort(const std::vector<std::uint8_t>& jpeg, double fraction);

// The picture in a raw V4L2 format with lines packed (YUYV, UYVY, NV12, NV21,
// YUV420, YVU420, RGB24, BGR24, GREY).
std::vector<std::uint8_t> rawFrame(const cv::Mat& bgr, std::uint32_t pixelFormat);

} // namespace ombra_test
