#include "photo_chain.h"

#include "background_removal.h"
#include "black_edge.h"
#include "image_storage.h"
#include "page_detector.h"
#include "shrink.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace pixolancer {

namespace {

constexpr int compressedSide = 2048;
// Pages and margins are measured on a copy this long, the page detector's
// own working size.
constexpr int measureSide = PageDetector::workingSide;
// The warp's bilinear sampling aliases when it shrinks by more than this; the
// photograph is first halved as often as needed.
constexpr double sharpestWarpShrink = 0.55;

const cv::Scalar pageOutline(0, 255, 0);
const cv::Scalar frameOutline(0, 64, 255);

int quarterTurns(int steps) {
    return ((steps % 4) + 4) % 4;
}

// A picture turned clockwise by `turns` quarter turns into `out`.
void turn(const cv::Mat& picture, int turns, cv::Mat& out) {
    static constexpr int codes[] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                    cv::ROTATE_90_COUNTERCLOCKWISE};
    fitImage(out, turns % 2 ? cv::Size(picture.rows, picture.cols) : picture.size(),
             picture.type());
    cv::rotate(picture, out, codes[turns]);
}

// A point of a picture of `size` after the picture is turned.
cv::Point2f turnedPoint(cv::Point2f p, cv::Size size, int turns) {
    for (int i = 0; i < turns; ++i) {
        p = {float(size.height) - p.y, p.x};
        size = {size.height, size.width};
    }
    return p;
}

// A rectangle of the turned picture, in shares of its sides, seen in the
// picture before it was turned.
cv::Rect2d unturnedShares(const cv::Rect2d& r, int turns) {
    switch (turns) {
    case 1:
        return {r.y, 1 - r.x - r.width, r.height, r.width};
    case 2:
        return {1 - r.x - r.width, 1 - r.y - r.height, r.width, r.height};
    case 3:
        return {1 - r.y - r.height, r.x, r.height, r.width};
    default:
        return r;
    }
}

std::optional<cv::Rect2d> manualShares(const PictureOptions& options) {
    if (options.cutType != CutType::Manual || !options.manualFrame)
        return std::nullopt;
    const cv::Rect2d frame = *options.manualFrame & cv::Rect2d(0, 0, 1, 1);
    if (frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    return frame;
}

// `inner` in shares of `outer`, itself in shares of the picture.
cv::Rect2d within(const cv::Rect2d& outer, const cv::Rect2d& inner) {
    return {outer.x + inner.x * outer.width, outer.y + inner.y * outer.height,
            inner.width * outer.width, inner.height * outer.height};
}

cv::Rect pixelsOf(const cv::Rect2d& shares, cv::Size size) {
    const int x0 = int(std::lround(shares.x * size.width));
    const int y0 = int(std::lround(shares.y * size.height));
    const int x1 = int(std::lround((shares.x + shares.width) * size.width));
    const int y1 = int(std::lround((shares.y + shares.height) * size.height));
    const cv::Rect r(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    return r & cv::Rect(cv::Point(), size);
}

// Size of the written photograph for a region of the picture.
cv::Size photoSize(cv::Size2d region, bool compressed) {
    const double longSide = std::max(region.width, region.height);
    const double scale = compressed ? std::min(1.0, compressedSide / longSide) : 1.0;
    cv::Size size(std::max(1, int(std::lround(region.width * scale))),
                  std::max(1, int(std::lround(region.height * scale))));
    if (compressed)
        size = {std::min(size.width, compressedSide), std::min(size.height, compressedSide)};
    return size;
}

cv::Matx33d shift(double dx, double dy) {
    return {1, 0, dx, 0, 1, dy, 0, 0, 1};
}
cv::Matx33d scaling(double sx, double sy) {
    return {sx, 0, 0, 0, sy, 0, 0, 0, 1};
}

// Maps the straightened page (continuous coordinates, 0..width, 0..height)
// into the picture.
cv::Matx33d pageToPicture(const PageQuad& quad, cv::Size page) {
    const cv::Point2f corners[] = {{0, 0},
                                   {float(page.width), 0},
                                   {float(page.width), float(page.height)},
                                   {0, float(page.height)}};
    return cv::getPerspectiveTransform(corners, quad.data());
}

// Straightens `region` of the page into `out` of `size`. `source` is the
// picture scaled by `sourceScale`; `toPicture` maps page to picture.
void straighten(const cv::Mat& source, double sourceScale, const cv::Matx33d& toPicture,
                const cv::Rect2d& region, cv::Size size, cv::Mat& out) {
    // Pixel (i, j) is centred on (i + 0.5, j + 0.5) in continuous coordinates.
    const cv::Matx33d outToSource =
        shift(-0.5, -0.5) * scaling(sourceScale, sourceScale) * toPicture *
        shift(region.x, region.y) *
        scaling(region.width / size.width, region.height / size.height) * shift(0.5, 0.5);
    fitImage(out, size, source.type());
    cv::warpPerspective(source, out, outToSource, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
}

int outlineWidth(cv::Size size) {
    return std::max(2, std::max(size.width, size.height) / 300);
}

struct PhotoWork {
    PageDetector detector;
    BlackEdge edge;
    BackgroundRemoval background;
    cv::Mat small;
    cv::Mat pageSmall;
    cv::Mat halved;
    cv::Mat unturned;
};

struct PreviewWork {
    PageDetector detector;
    BlackEdge edge;
    BackgroundRemoval background;
    cv::Mat small;
    cv::Mat unturned;
};

} // namespace

void processPreviewFrame(const cv::Mat& frame, const PictureOptions& options, cv::Mat& shown) {
    CV_Assert(frame.type() == CV_8UC3);
    if (frame.empty()) {
        shown.release();
        return;
    }
    if (shown.u != nullptr && shown.u == frame.u) {
        cv::Mat separate;
        processPreviewFrame(frame, options, separate);
        shown = separate;
        return;
    }
    thread_local PreviewWork work;
    const int turns = quarterTurns(options.rotateSteps);

    std::optional<PageQuad> page;
    if (options.cutType == CutType::Automatic)
        page = work.detector.find(frame);

    cv::Rect kept(cv::Point(), frame.size());
    cv::Rect2d keptShares(0, 0, 1, 1);
    if (options.removeBlackEdge) {
        const cv::Size measured = sizeWithin(frame.size(), measureSide);
        if (measured == frame.size()) {
            work.edge.measure(frame);
        } else {
            shrinkTo(frame, measured, work.small);
            work.edge.measure(work.small);
        }
        keptShares = work.edge.kept();
        kept = pixelsOf(keptShares, frame.size());
    }

    cv::Mat& picture = turns ? work.unturned : shown;
    fitImage(picture, kept.size(), CV_8UC3);
    frame(kept).copyTo(picture);
    if (options.removeBlackEdge)
        work.edge.mark(picture, keptShares);
    if (options.removeBackground)
        work.background.apply(picture);
    if (options.removeBlackEdge)
        work.edge.whitenMarked(picture);
    if (turns)
        turn(picture, turns, shown);

    if (page) {
        std::vector<cv::Point> corners;
        for (const cv::Point2f& corner : *page)
            corners.push_back(turnedPoint(corner - cv::Point2f(kept.tl()), kept.size(), turns));
        cv::polylines(shown, corners, true, pageOutline, outlineWidth(shown.size()), cv::LINE_AA);
    }
    if (const auto frameShares = manualShares(options))
        cv::rectangle(shown, pixelsOf(*frameShares, shown.size()), frameOutline,
                      outlineWidth(shown.size()), cv::LINE_AA);
}

void processPhoto(const cv::Mat& frame, const PictureOptions& options, cv::Mat& photo) {
    CV_Assert(frame.type() == CV_8UC3);
    if (frame.empty()) {
        photo.release();
        return;
    }
    if (photo.u != nullptr && photo.u == frame.u) {
        cv::Mat separate;
        processPhoto(frame, options, separate);
        photo = separate;
        return;
    }
    thread_local PhotoWork work;
    const int turns = quarterTurns(options.rotateSteps);
    const bool automatic = options.cutType == CutType::Automatic;

    // The page and its margins are measured on one small copy; the
    // photograph itself is resampled once, straight to its final size.
    if (automatic || options.removeBlackEdge)
        shrinkTo(frame, sizeWithin(frame.size(), measureSide), work.small);
    const double smallScale = double(work.small.cols) / frame.cols;

    std::optional<PageQuad> page;
    if (automatic)
        page = work.detector.find(work.small);
    cv::Size pageSize = frame.size();
    cv::Matx33d toFrame = cv::Matx33d::eye();
    if (page) {
        for (cv::Point2f& corner : *page)
            corner *= 1 / smallScale;
        pageSize = straightenedSize(*page);
        toFrame = pageToPicture(*page, pageSize);
    }

    cv::Rect2d area(0, 0, 1, 1); // of the page, before turning
    if (options.removeBlackEdge) {
        if (page) {
            const cv::Size smallPage = sizeWithin(pageSize, measureSide);
            straighten(work.small, smallScale, toFrame, cv::Rect2d(cv::Point2d(), pageSize),
                       smallPage, work.pageSmall);
            work.edge.measure(work.pageSmall);
        } else {
            work.edge.measure(work.small);
        }
        area = work.edge.kept();
    }
    if (const auto frameShares = manualShares(options))
        area = within(area, unturnedShares(*frameShares, turns));

    cv::Mat& picture = turns ? work.unturned : photo;
    if (page) {
        const cv::Rect2d region(area.x * pageSize.width, area.y * pageSize.height,
                                area.width * pageSize.width, area.height * pageSize.height);
        const cv::Size size = photoSize(region.size(), options.compressed);
        const double scale = size.width / region.width;
        int halvings = 0;
        while (halvings < 4 && scale * (2 << halvings) <= 2 * sharpestWarpShrink)
            ++halvings;
        if (halvings == 0) {
            straighten(frame, 1.0, toFrame, region, size, picture);
        } else {
            shrinkTo(frame, cv::Size(frame.cols >> halvings, frame.rows >> halvings), work.halved);
            straighten(work.halved, 1.0 / (1 << halvings), toFrame, region, size, picture);
        }
    } else {
        const cv::Rect region = pixelsOf(area, frame.size());
        const cv::Size size = photoSize(region.size(), options.compressed);
        if (size == region.size()) {
            fitImage(picture, size, CV_8UC3);
            frame(region).copyTo(picture);
        } else {
            shrinkTo(frame(region), size, picture);
        }
    }

    if (options.removeBlackEdge)
        work.edge.mark(picture, area);
    if (options.removeBackground)
        work.background.apply(picture);
    if (options.removeBlackEdge)
        work.edge.whitenMarked(picture);
    if (turns)
        turn(picture, turns, photo);
}

} // namespace pixolancer
