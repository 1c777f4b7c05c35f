// A reproducible set of desk scenes as a clerk's counter has them: pages,
// ID cards, receipts, passports and slips on plain, grained, gridded,
// checked and cluttered desks, turned, seen in perspective by a pinhole
// camera, under shadows, hands, pens and glare, with sensor noise and JPEG
// artefacts; and desks with no document at all. The page-detection tests use
// a few of them on small pictures, the picture bench the whole set.
#pragma once

#include "devices/document_scene.h"
#include "picture/page_detector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pixolancer {

enum class DeskKind { PlainDark, PlainLight, LightGrey, Wood, CuttingMat, Checked, Printed };
constexpr int deskKinds = 7;
constexpr int documentKinds = 6;

const char* deskName(DeskKind desk);
const char* documentName(SceneDocument document);

struct DeskScene {
    SceneSpec setup;
    DeskKind desk = DeskKind::PlainDark;
    bool hasPage = true;
    double pageShare = 0;    // of the picture's area, before any part runs off it
    bool offPicture = false; // one side of the page lies beyond the picture
    double noise = 0;        // standard deviation of the sensor noise, grey levels
    int jpegQuality = 90;
};

// A document camera: a pinhole whose axis meets the middle of the picture,
// above a desk that may lean a little (radians about the picture's x and y).
struct DeskCamera {
    DeskCamera(cv::Size frame, double focal, double leanX, double leanY);

    // The document's corners, its centre on the ray through `aim` (pixels) at
    // `depth` (millimetres) along the camera's axis, turned by `turn` radians
    // on the desk.
    PageCorners project(cv::Size2d mm, double turn, cv::Point2d aim, double depth) const;

    cv::Size frame;
    double focal;
    cv::Matx33d desk; // turns the desk's plane into the camera's axes
};

// `pages` scenes with a document, cycling through every pair of document and
// desk kind, then `emptyPerDesk` empty desks of each kind; all drawn at
// `frames` in turn. The same seed gives the same scenes.
std::vector<DeskScene> deskSceneSet(std::uint32_t seed, int pages, int emptyPerDesk,
                                    const std::vector<cv::Size>& frames);

// Draws the scene with its noise, through a JPEG encode and decode.
cv::Mat renderDeskScene(const DeskScene& scene);

// A scene's corners as the page detector gives them.
PageQuad quadOf(const PageCorners& corners);

// The part of a page with these corners inside a picture of `frame` (a polygon).
std::vector<cv::Point2f> visiblePart(const PageCorners& corners, cv::Size frame);

// The part of the page inside the picture (a polygon), empty without a page.
std::vector<cv::Point2f> visiblePage(const DeskScene& scene);

} // namespace pixolancer
