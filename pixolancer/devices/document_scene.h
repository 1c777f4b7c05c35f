// A document lying on a desk, as a document camera films it: the picture the
// virtual cameras show and the material page-detection tests are made of.
//
// SceneSpec says what to draw:
//   frame          size of the picture in pixels.
//   document       what lies there (an A4 sheet by default; letter, ID card,
//                  receipt, passport opened flat, bank slip).
//   page placement the document (portrait), either from its four corners as
//                  fractions of the frame (cornerFractions, clockwise from the
//                  page's top-left), or derived: pageHeight (fraction of the
//                  frame height, before perspective), center (fractions of the
//                  frame), angleDegrees (clockwise turn in the picture) and
//                  tiltX / tiltY (perspective: tiltY > 0 makes the top edge
//                  shorter than the bottom one, tiltX > 0 the left edge shorter
//                  than the right one; 0.1 is a clear keystone).
//   desk           deskColor (kDarkDesk, kLightDesk or any BGR colour) with
//                  deskTexture (0 flat, 1 wood-like grain and blotches) and
//                  deskPattern (a cutting mat's grid, a checked cloth, a
//                  printed cloth with things lying about), drawn to the
//                  document's scale.
//   page           paperColor, pageContent (text lines, a table, a photo and a
//                  signature; false leaves the sheet blank).
//   light          unevenLight (0 even; 0.35 a lamp-lit desk: brighter in one
//                  corner, darker towards the others), shadow (a soft-edged
//                  half-plane darkened across page and desk), hand (a hand
//                  holding the sheet, covering part of one page edge), pen
//                  (lying across one page edge), glare (a lamp's reflection).
//   seed           the same setup always gives the same pixels.
//
// renderScene() draws the scene; the page's true corners come back with it
// (and from pageCorners() without drawing) in continuous pixel coordinates:
// pixel (i, j) covers [i, i+1) x [j, j+1), so its centre is (i+0.5, j+0.5).
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>

namespace pixolancer {

inline const cv::Vec3b kDarkDesk{58, 68, 84};     // BGR: dark stained wood
inline const cv::Vec3b kLightDesk{206, 212, 216}; // BGR: pale laminate, close to paper
inline const cv::Vec3b kPaper{243, 246, 247};

enum class SceneDocument { A4, Letter, IdCard, Receipt, Passport, Slip };
enum class DeskPattern { None, CuttingMat, Checked, Printed };

// Width and height of the document in millimetres, upright.
cv::Size2d documentSizeMm(SceneDocument document);

// Corners of the page in frame pixels: top-left, top-right, bottom-right,
// bottom-left of the page as it is read.
using PageCorners = std::array<cv::Point2d, 4>;

struct SceneShadow {
    // The line between the lit and the shadowed side, as fractions of the
    // frame; the side to the left of from -> to is in shadow.
    cv::Point2d from{0.0, 0.3};
    cv::Point2d to{1.0, 0.7};
    double darkness = 0.4;  // 0 none, 1 black
    double softness = 0.03; // width of the half-shadow, fraction of the frame height
};

struct SceneHand {
    int edge = 1;       // page edge it holds: 0 top, 1 right, 2 bottom, 3 left
    double along = 0.5; // where on that edge, 0..1 from the edge's first corner
    double size = 0.12; // palm width, fraction of the frame height
};

struct ScenePen {
    int edge = 0;       // page edge it lies across, as for SceneHand
    double along = 0.5; // where on that edge
    double turn = 30;   // degrees between the pen and the edge's normal
};

struct SceneGlare {
    cv::Point2d center{0.5, 0.5}; // fractions of the frame
    double radius = 0.1;          // fraction of the frame height
    double strength = 0.6;        // share of the way to white at the centre
};

struct SceneSpec {
    cv::Size frame{1280, 720};

    std::optional<PageCorners> cornerFractions;
    double pageHeight = 0.8;
    cv::Point2d center{0.5, 0.5};
    double angleDegrees = 0.0;
    double tiltX = 0.0;
    double tiltY = 0.0;

    cv::Vec3b deskColor = kDarkDesk;
    double deskTexture = 1.0;
    cv::Vec3b paperColor = kPaper;
    bool pageContent = true;
    double unevenLight = 0.35;
    std::optional<SceneShadow> shadow;
    std::optional<SceneHand> hand;
    std::uint32_t seed = 1;

    SceneDocument document = SceneDocument::A4;
    DeskPattern deskPattern = DeskPattern::None;
    std::optional<ScenePen> pen;
    std::optional<SceneGlare> glare;
};

struct RenderedScene {
    cv::Mat bgr; // CV_8UC3, setup.frame in size
    PageCorners corners;
};

// The page's corners in frame pixels, as renderScene() places them.
PageCorners pageCorners(const SceneSpec& setup);

RenderedScene renderScene(const SceneSpec& setup);

// Same, into `bgr`, reusing its storage when it already has the right size.
PageCorners renderScene(const SceneSpec& setup, cv::Mat& bgr);

} // namespace pixolancer
