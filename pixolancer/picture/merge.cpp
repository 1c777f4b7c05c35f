/*
 * Joins JPEGs in two passes. The first loads every file and reads its size from the header, which
 * fixes the canvas; the second decodes the pictures one after another and copies each onto the
 * white canvas. The output is written only after all of them have decoded.
 */
#include "merge.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>

namespace pixolancer {

namespace {

constexpr int sideBySide = 1;
constexpr int oneAboveOther = 0;
// Largest side a baseline JPEG can describe.
constexpr std::int64_t jpegSideLimit = 65500;

struct Picture {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
};

} // namespace

bool mergePictures(const std::vector<std::string>& paths, int direction, int gap,
                   const std::string& outPath, const JpegWriteOptions& options) {
    if (paths.empty() || gap < 0 || (direction != sideBySide && direction != oneAboveOther))
        return false;

    // Every header first: the merged size is known before anything is decoded.
    JpegReader reader;
    std::vector<Picture> pictures(paths.size());
    // The empty check above keeps size() - 1 from wrapping. Widths 1000 and 800 side by side with
    // gap 20 give 1820.
    std::int64_t along = std::int64_t(gap) * std::int64_t(paths.size() - 1);
    std::int64_t across = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        Picture& p = pictures[i];
        if (!readWholeFile(paths[i], p.bytes) ||
            !reader.readSize(p.bytes.data(), p.bytes.size(), &p.width, &p.height))
            return false;
        along += direction == sideBySide ? p.width : p.height;
        across = std::max<std::int64_t>(across, direction == sideBySide ? p.height : p.width);
    }
    // The sides are tested first, so the product stays far within 64 bits and both fit the int
    // casts below.
    if (along > jpegSideLimit || across > jpegSideLimit ||
        along * across > std::int64_t(kMostPicturePixels))
        return false;

    const cv::Size size = direction == sideBySide ? cv::Size(int(along), int(across))
                                                  : cv::Size(int(across), int(along));
    cv::Mat merged(size, CV_8UC3, cv::Scalar::all(255));
    PixelBuffer decoded;
    int offset = 0;
    for (const Picture& p : pictures) {
        // Places were laid out from the header sizes, so a picture decoding to another size is
        // refused.
        if (!reader.decode(p.bytes.data(), p.bytes.size(), 0, 0, PixelOrder::Bgr, decoded) ||
            decoded.width != p.width || decoded.height != p.height)
            return false;
        // Borrows the decoded bytes without copying, so it must be used before the next decode.
        const cv::Mat picture(p.height, p.width, CV_8UC3, decoded.bytes.data(), decoded.stride);
        // A 500-high picture on a 600-high canvas starts at row 50.
        const cv::Point at = direction == sideBySide
                                 ? cv::Point(offset, (size.height - p.height) / 2)
                                 : cv::Point((size.width - p.width) / 2, offset);
        picture.copyTo(merged(cv::Rect(at, picture.size())));
        offset += (direction == sideBySide ? p.width : p.height) + gap;
    }

    JpegWriter writer;
    return writer.writeFile(
        outPath, {merged.data, merged.cols, merged.rows, merged.step, PixelOrder::Bgr}, options);
}

} // namespace pixolancer
