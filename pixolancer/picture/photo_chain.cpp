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

// Maps the turned picture back into a picture of `size` (continuous coordinates).
cv::Matx33d turnedToPicture(cv::Size size, int turns) {
    cv::Matx33d back = cv::Matx33d::eye();
    for (int i = 0; i < turns; ++i) {
        // One turn clockwise takes (x, y) to (height - y, x).
        back = back * cv::Matx33d(0, 1, 0, -1, 0, size.height, 0, 0, 1);
        size = {size.height, size.width};
    }
    return back;
}

// The page's corners in the picture of `size` turned clockwise by `turns`
// quarter turns, in the order they lie in there.
PageQuad turnedQuad(const PageQuad& quad, cv::Size size, int turns) {
    PageQuad turned = quad;
    for (int t = 0; t < turns; ++t) {
        const PageQuad before = turned;
        for (int i = 0; i < 4; ++i) {
            // One turn clockwise takes (x, y) to (height - y, x), and the
            // corner at the bottom-left to the top-left.
            const cv::Point2f p = before[(i + 3) % 4];
            turned[i] = {float(size.height) - p.y, p.x};
        }
        size = {size.height, size.width};
    }
    return turned;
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

// Continuous coordinates of a picture of `size` showing `region` of a
// bigger one, to the bigger one's.
cv::Matx33d regionOf(const cv::Rect2d& region, cv::Size size) {
    return shift(region.x, region.y) *
           scaling(region.width / size.width, region.height / size.height);
}

// Whether a corner of the page lies beyond the picture of `size`: the page
// runs off it over one of its corners. A page cut at one edge has its
// corners on that edge, to within a pixel.
bool beyondPicture(const PageQuad& quad, cv::Size size) {
    const cv::Rect2f slack(-1, -1, float(size.width + 2), float(size.height + 2));
    return !std::all_of(quad.begin(), quad.end(), [&](cv::Point2f p) { return slack.contains(p); });
}

// Fills `out` of `size` from `source`, the picture scaled by `sourceScale`;
// `toPicture` maps `out` into the picture, both in continuous coordinates.
// What lies beyond the picture is the picture's edge drawn out, or, with
// `paperBeyond`, plain white paper.
void warp(const cv::Mat& source, double sourceScale, const cv::Matx33d& toPicture, cv::Size size,
          bool paperBeyond, cv::Mat& out) {
    // Pixel (i, j) is centred on (i + 0.5, j + 0.5) in continuous coordinates.
    const cv::Matx33d outToSource =
        shift(-0.5, -0.5) * scaling(sourceScale, sourceScale) * toPicture * shift(0.5, 0.5);
    fitImage(out, size, source.type());
    cv::warpPerspective(source, out, outToSource, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        paperBeyond ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE,
                        cv::Scalar::all(255));
}

int outlineWidth(cv::Size size) {
    return std::max(2, std::max(size.width, size.height) / 300);
}

struct PhotoWork {
    PageDetector detector;
    BlackEdge edge;
    BackgroundRemoval background;
    cv::Mat small;
    cv::Mat turnedSmall;
    cv::Mat pageSmall;
    cv::Mat halved;
    cv::Mat halvedFrame; // on the way to the small copy
    cv::Mat beforeTurning;
};

struct PreviewWork {
    PageDetector detector;
    BlackEdge edge;
    BackgroundRemoval background;
    cv::Mat turned;
    cv::Mat small;
};

// Margins, background; both look at the picture only in its final form.
void removeEdgesAndBackground(const PictureOptions& options, const cv::Rect2d& area,
                              BlackEdge& edge, BackgroundRemoval& background, cv::Mat& picture) {
    if (options.removeBlackEdge)
        edge.mark(picture, area);
    if (options.removeBackground)
        background.apply(picture);
    if (options.removeBlackEdge)
        edge.whitenMarked(picture);
}

// The photograph from `region` of the turned page, which `toFrame` maps into
// the frame.
void straighten(const cv::Mat& frame, const cv::Matx33d& toFrame, const cv::Rect2d& region,
                int turns, bool compressed, bool paperBeyond, PhotoWork& work, cv::Mat& photo) {
    // The warp must read the frame along its rows to be fast. For a half turn
    // it simply runs backwards; for a quarter turn it fills the photograph's
    // transpose, row by row, and the transpose is undone.
    const cv::Size size = photoSize(region.size(), compressed);
    const bool transposed = turns % 2;
    const cv::Matx33d swap(0, 1, 0, 1, 0, 0, 0, 0, 1);
    const cv::Matx33d outToFrame =
        toFrame * regionOf(region, size) * (transposed ? swap : cv::Matx33d::eye());
    const cv::Size filled = transposed ? cv::Size(size.height, size.width) : size;
    const double scale = size.width / region.width;
    int halvings = 0;
    while (halvings < 4 && scale * (2 << halvings) <= 2 * sharpestWarpShrink)
        ++halvings;
    cv::Mat& straightened = transposed ? work.beforeTurning : photo;
    if (halvings == 0) {
        warp(frame, 1.0, outToFrame, filled, paperBeyond, straightened);
    } else {
        shrinkTo(frame, cv::Size(frame.cols >> halvings, frame.rows >> halvings), work.halved);
        warp(work.halved, 1.0 / (1 << halvings), outToFrame, filled, paperBeyond, straightened);
    }
    if (transposed) {
        fitImage(photo, size, CV_8UC3);
        cv::transpose(straightened, photo);
    }
}

// The photograph from `area` (shares) of the turned frame.
void cut(const cv::Mat& frame, const cv::Rect2d& area, int turns, bool compressed, PhotoWork& work,
         cv::Mat& photo) {
    const cv::Size turnedSize = turns % 2 ? cv::Size(frame.rows, frame.cols) : frame.size();
    const cv::Rect shown = pixelsOf(area, turnedSize);
    const cv::Size size = photoSize(shown.size(), compressed);
    const cv::Matx33d back = turnedToPicture(frame.size(), turns);
    const cv::Point3d a = back * cv::Point3d(shown.x, shown.y, 1);
    const cv::Point3d b = back * cv::Point3d(shown.br().x, shown.br().y, 1);
    const cv::Rect region(cv::Point(cvRound(std::min(a.x, b.x)), cvRound(std::min(a.y, b.y))),
                          cv::Point(cvRound(std::max(a.x, b.x)), cvRound(std::max(a.y, b.y))));
    const cv::Size unturnedSize = turns % 2 ? cv::Size(size.height, size.width) : size;
    if (unturnedSize == region.size()) {
        if (turns) {
            turn(frame(region), turns, photo);
        } else {
            fitImage(photo, size, CV_8UC3);
            frame(region).copyTo(photo);
        }
    } else if (turns) {
        shrinkTo(frame(region), unturnedSize, work.beforeTurning);
        turn(work.beforeTurning, turns, photo);
    } else {
        shrinkTo(frame(region), unturnedSize, photo);
    }
}

// Everything below is worked out on the turned picture, as the clerk sees it:
// the page's corners, the margins, the manual frame.

void previewChain(const cv::Mat& frame, const PictureOptions& options, PageOutline& outline,
                  cv::Mat& shown) {
    thread_local PreviewWork work;
    const int turns = quarterTurns(options.rotateSteps);
    const cv::Mat* turned = &frame;
    if (turns) {
        turn(frame, turns, work.turned);
        turned = &work.turned;
    }

    if (options.cutType == CutType::Automatic || outline.look)
        outline.page = work.detector.find(*turned);
    const std::optional<PageQuad>& page = outline.page;

    cv::Rect2d keptShares(0, 0, 1, 1);
    if (options.removeBlackEdge) {
        const cv::Size measured = sizeWithin(turned->size(), measureSide);
        if (measured == turned->size()) {
            work.edge.measure(*turned);
        } else {
            shrinkTo(*turned, measured, work.small);
            work.edge.measure(work.small);
        }
        keptShares = work.edge.kept();
    }
    const cv::Rect kept = pixelsOf(keptShares, turned->size());
    fitImage(shown, kept.size(), CV_8UC3);
    (*turned)(kept).copyTo(shown);
    removeEdgesAndBackground(options, keptShares, work.edge, work.background, shown);

    if (page) {
        std::vector<cv::Point> corners;
        for (const cv::Point2f& corner : *page)
            corners.push_back(corner - cv::Point2f(kept.tl()));
        cv::polylines(shown, corners, true, outline.colour, outlineWidth(shown.size()),
                      cv::LINE_AA);
    }
    if (const auto frameShares = manualShares(options))
        cv::rectangle(shown, pixelsOf(*frameShares, shown.size()), frameOutline,
                      outlineWidth(shown.size()), cv::LINE_AA);
}

void photoChain(const cv::Mat& frame, const PictureOptions& options, cv::Mat& photo) {
    thread_local PhotoWork work;
    const int turns = quarterTurns(options.rotateSteps);
    const bool automatic = options.cutType == CutType::Automatic;

    // The page and its margins are measured on one small copy; the
    // photograph itself is resampled once, straight to its final size.
    const cv::Mat* small = &work.small;
    // The halvings shared with the detector's finer look, made once.
    cv::Mat halved = frame;
    if (automatic || options.removeBlackEdge) {
        halved = halvedFor(frame, PageDetector::finerSize(frame.size()), work.halvedFrame);
        shrinkTo(halved, sizeWithin(frame.size(), measureSide), work.small);
        if (turns) {
            turn(work.small, turns, work.turnedSmall);
            small = &work.turnedSmall;
        }
    }
    const double smallScale = double(work.small.cols) / frame.cols;

    // The page is found in the frame as it comes, so that its borders can be
    // placed on the frame's own pixels, and then turned.
    std::optional<PageQuad> page;
    if (automatic)
        page = work.detector.find(frame, work.small, halved);
    cv::Size pageSize;
    cv::Matx33d toTurned = cv::Matx33d::eye(); // page to turned picture
    // A page running off the picture over a corner is found with that corner
    // beyond the picture; there the photograph shows paper, not the desk at
    // the picture's edge drawn out. Any other photograph keeps every pixel
    // at the picture's edges as it is.
    bool paperBeyond = false;
    if (page) {
        paperBeyond = beyondPicture(*page, frame.size());
        page = turnedQuad(*page, frame.size(), turns);
        pageSize =
            straightenedSize(*page, turns % 2 ? cv::Size(frame.rows, frame.cols) : frame.size());
        toTurned = pageToPicture(*page, pageSize);
    }

    cv::Rect2d area(0, 0, 1, 1); // of the page
    if (options.removeBlackEdge) {
        if (page) {
            const cv::Size smallPage = sizeWithin(pageSize, measureSide);
            warp(*small, smallScale, toTurned * regionOf({{}, pageSize}, smallPage), smallPage,
                 paperBeyond, work.pageSmall);
            work.edge.measure(work.pageSmall);
        } else {
            work.edge.measure(*small);
        }
        area = work.edge.kept();
    }
    if (const auto frameShares = manualShares(options))
        area = within(area, *frameShares);

    if (page) {
        const cv::Rect2d region(area.x * pageSize.width, area.y * pageSize.height,
                                area.width * pageSize.width, area.height * pageSize.height);
        straighten(frame, turnedToPicture(frame.size(), turns) * toTurned, region, turns,
                   options.compressed, paperBeyond, work, photo);
    } else {
        cut(frame, area, turns, options.compressed, work, photo);
    }
    removeEdgesAndBackground(options, area, work.edge, work.background, photo);
}

// Runs a chain into `result`, which may be the frame itself.
template <typename Chain> void runChain(const Chain& chain, const cv::Mat& frame, cv::Mat& result) {
    CV_Assert(frame.type() == CV_8UC3);
    if (frame.empty()) {
        result.release();
    } else if (result.u != nullptr && result.u == frame.u) {
        cv::Mat separate;
        chain(separate);
        result = separate;
    } else {
        chain(result);
    }
}

} // namespace

void processPreviewFrame(const cv::Mat& frame, const PictureOptions& options, cv::Mat& shown,
                         PageOutline* outline) {
    PageOutline standard;
    PageOutline& used = outline ? *outline : standard;
    runChain([&](cv::Mat& out) { previewChain(frame, options, used, out); }, frame, shown);
}

void processPhoto(const cv::Mat& frame, const PictureOptions& options, cv::Mat& photo) {
    runChain([&](cv::Mat& out) { photoChain(frame, options, out); }, frame, photo);
}

} // namespace pixolancer
