#include "devices/document_scene.h"
#include "picture/desk_scene_set.h"
#include "picture/page_detector.h"
#include "picture/page_overlap.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace pixolancer {
namespace {

struct PageScene {
    const char* name;
    SceneSpec setup;
};

SceneSpec scene(double angle, double tiltX, double tiltY, cv::Vec3b desk) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.angleDegrees = angle;
    setup.tiltX = tiltX;
    setup.tiltY = tiltY;
    setup.deskColor = desk;
    setup.pageHeight = 0.75;
    return setup;
}

SceneSpec onPaper(SceneSpec setup, cv::Vec3b paper) {
    setup.paperColor = paper;
    return setup;
}

SceneSpec withShadow(SceneSpec setup) {
    setup.shadow = SceneShadow{{0.0, 0.2}, {1.0, 0.8}, 0.45, 0.03};
    return setup;
}

SceneSpec withHand(SceneSpec setup, int edge) {
    setup.hand = SceneHand{edge, 0.5, 0.13};
    return setup;
}

const PageScene pageScenes[] = {
    {"dark desk, square", scene(0, 0, 0, kDarkDesk)},
    {"dark desk, turned 30 degrees", scene(30, 0, 0, kDarkDesk)},
    {"light desk, turned back, keystoned", scene(-22, 0.0, 0.12, kLightDesk)},
    {"light desk, shadow across", withShadow(scene(14, 0.1, 0, kLightDesk))},
    {"dark desk, hand over the right edge", withHand(scene(-8, 0, 0.08, kDarkDesk), 1)},
    {"light desk, hand over the bottom edge, shadow",
     withHand(withShadow(scene(25, -0.08, 0.05, kLightDesk)), 2)},
    // Coloured sheets as warm as skin: a form's yellow copy, a manila folder,
    // a kraft envelope (blue, green, red).
    {"dark desk, yellow copy", onPaper(scene(12, 0, 0.05, kDarkDesk), {165, 240, 250})},
    {"dark desk, manila folder, hand",
     withHand(onPaper(scene(-9, 0.04, 0, kDarkDesk), {150, 205, 228}), 1)},
    {"dark desk, kraft envelope", onPaper(scene(20, 0, 0, kDarkDesk), {110, 150, 190})},
};

class PageDetectorScenes : public testing::TestWithParam<PageScene> {};

TEST_P(PageDetectorScenes, FindsThePageItsCornersInOrder) {
    const RenderedScene rendered = renderScene(GetParam().setup);
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(rendered.bgr);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, rendered.corners, rendered.bgr.size()), 0.95);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(cv::norm(cv::Point2d((*quad)[i]) - rendered.corners[i]), 0.03 * 960)
            << "corner " << i;
}

INSTANTIATE_TEST_SUITE_P(, PageDetectorScenes, testing::ValuesIn(pageScenes),
                         [](const testing::TestParamInfo<PageScene>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(PageDetector, FindsTheSamePageAtAnySize) {
    SceneSpec setup = scene(17, 0.05, 0.05, kLightDesk);
    setup.frame = {2600, 1950};
    const RenderedScene big = renderScene(setup);
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(big.bgr);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, big.corners, setup.frame), 0.97);
}

SceneSpec emptyDesk(cv::Vec3b desk) {
    SceneSpec setup;
    setup.frame = {1280, 960};
    setup.deskColor = desk;
    // The sheet lies beside the picture.
    setup.cornerFractions = PageCorners{{{1.6, 0.1}, {2.2, 0.1}, {2.2, 0.9}, {1.6, 0.9}}};
    return setup;
}

TEST(PageDetector, FindsNothingWithoutAPage) {
    cv::Mat flat(960, 1280, CV_8UC3, cv::Scalar(180, 185, 190));
    cv::Mat noise(960, 1280, CV_8UC3);
    cv::randu(noise, 0, 256);
    PageDetector detector;
    EXPECT_FALSE(detector.find(renderScene(emptyDesk(kDarkDesk)).bgr).has_value());
    EXPECT_FALSE(detector.find(renderScene(emptyDesk(kLightDesk)).bgr).has_value());
    EXPECT_FALSE(detector.find(flat).has_value());
    EXPECT_FALSE(detector.find(noise).has_value());
    EXPECT_FALSE(detector.find(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(255))).has_value());
}

// Pages, passports and slips on one kind of desk, drawn as the bench's scene
// set draws them, and the desk once more with nothing on it. Plain light
// laminate and checked or printed cloths still defeat the detector now and
// then (the picture bench counts how often); these desks it gets right.
class DeskScenes : public testing::TestWithParam<DeskKind> {};

TEST_P(DeskScenes, FindsEveryPageAndNothingOnTheBareDesk) {
    static const std::vector<DeskScene> scenes =
        deskSceneSet(15, documentKinds * deskKinds, 1, {{1600, 1200}});
    PageDetector detector;
    for (const DeskScene& scene : scenes) {
        const SceneDocument document = scene.setup.document;
        if (scene.desk != GetParam() || (scene.hasPage && (document == SceneDocument::IdCard ||
                                                           document == SceneDocument::Receipt)))
            continue;
        SCOPED_TRACE(scene.hasPage ? documentName(document) : "bare desk");
        const std::optional<PageQuad> quad = detector.find(renderDeskScene(scene));
        if (!scene.hasPage) {
            EXPECT_FALSE(quad.has_value());
            continue;
        }
        ASSERT_TRUE(quad.has_value());
        EXPECT_GE(pageOverlap(*quad, visiblePage(scene), scene.setup.frame), 0.95);
    }
}

INSTANTIATE_TEST_SUITE_P(, DeskScenes,
                         testing::Values(DeskKind::PlainDark, DeskKind::LightGrey, DeskKind::Wood,
                                         DeskKind::CuttingMat),
                         [](const testing::TestParamInfo<DeskKind>& info) {
                             return caseName(deskName(info.param));
                         });

// Scenes of the bench's sets in which the edges of different things (a
// lamp's shadow, a pen, a printed cloth, the document's own print) outline a
// quad bordered better than the document is; its opposite sides differ in
// width far more than a sheet's seen from above, or, on a checked cloth, a
// line of the cloth and the document's sides outline the document and a
// wedge of cloth together, with a corner beyond the picture. On a finely
// checked cloth the page's own border is too faint on the working copy, and
// a strip of the cloth or of the page's print is outlined instead; on any
// checked cloth a strip of it joined to the document's sides is bordered
// better than the document alone; on a finely checked cloth a passport's, a
// receipt's or a slip's border, bent by the checks, may bring no Hough line
// at all. A card's strongest side, with its own copies a degree off either
// side, once passed for a row of desk pattern; on a cutting mat the copies
// of the grid's lines, or its thin lines with little step along them,
// crowded out a card's sides, a card's side running a few pixels beside a
// grid line gave way to the grid line's flank as a copy of it, and a pale
// grid line beyond a card's side passed for the card's own margin. On a
// finely checked cloth twice the detail once outlined the page with a strip
// of checks joined to it, where the working copy had found the page alone;
// beside a card's band the cloth's pale checks left its edge too little step
// to move out to. A strip of desk beside a small document, closed by a line
// the desk goes on across, once outscored it. A page whose sides ran along
// a checked cloth's rows once had a side moved out over the checks to one of
// the rows; a document's short side beside pale checks, with no line of its
// own, once gave way to a row of the cloth a little beyond it, the best quad
// on a checked cloth once ran on past one or two of the document's sides over
// the checks to one of their rows, and twice the detail once outlined a page
// cut off across its print, too large a part of it to pass for one. A card
// there with no line along it once showed no plain pale area, the checks
// beside its thin margins taking them away from its band and photo. A card's
// band on a checked cloth with a pale check beside one of its ends once stayed
// the card's side, and the card's print between its band and its photo was
// outlined where only a closer look sees its margins (a look that, only a
// little closer, must not take the card away). A card's side along the inner
// edge of its photo once stayed there, the card's own edge beyond lying too
// far out, and a side along its band's inner edge once stayed there where a
// pale check by the card's corner left a neighbouring side too few edge
// points out to the card's edge.
// A passport's tinted paper on pale laminate steps up so little over the desk
// that its border once showed nowhere, or only a strip of the passport
// between its fold and its print was outlined, or only one page of it, the
// other's outer edge too faint for edge points (and, seen closer, beyond the
// closer view). A hand, or a pen and a shadow, over most of a small
// document's side on a plain desk once left that side too short a run of
// border for a line. A shadow over a checked cloth once left it too dark to
// be pale, and its checks were taken for a mat's grid. A document outlined
// as a plain pale area on a checked cloth once gave way closer to lines
// around a part of it, or to a side cut across it. A passport open on a
// checked cloth was once only the page beside its fold, the other's outer
// edge beside pale checks bringing no line, and the best quad running on
// over the checks to the picture's edge kept that side there. On a checked
// cloth, where a page's own side beside pale checks brought no line, the edge
// of its print or a rule of its table, paper going on past it, once stood for
// that side. A narrow receipt turned across its surroundings once filled too
// little of the closer view to be seen there, and was taken away. Glare over
// the checks beyond a slip's end once joined them to its plain pale area, and
// a receipt's side with checks inside it was moved in past them to a gap
// between its columns of print; glare over the checks beyond a receipt's end
// once left them too little contrast to pull that end in over them. A hand
// over a receipt's end on a checked cloth once let its sides run on past that
// end across the hand, to a row of the cloth or to the picture's edge, and a
// receipt's end there, bringing no line, was closed across from one side's
// run to the other's, cut short by a shadow's or glare's edge. A pen across
// a receipt on a checked cloth once parted its plain pale area in two, each
// too small, and a small receipt turned there, its plain area's corners cut
// off, once filled too little of its bounding rectangle to pass for paper. A
// line of print along a narrow margin once hid the paper beyond a side
// closing the page within its print on a checked cloth, which then stayed
// there, as did one where print beyond it passed for the cloth along a few
// stretches.
struct SetScene {
    const char* name;
    std::uint32_t seed;
    size_t index;
};

class SetScenes : public testing::TestWithParam<SetScene> {};

DeskScene benchScene(const SetScene& c) {
    return deskSceneSet(c.seed, 210, 3, {{1600, 1200}, {2592, 1944}}).at(c.index);
}

// The page of `scene` is found, as far as the picture shows it.
void expectPageFound(const DeskScene& scene) {
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(renderDeskScene(scene));
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, visiblePage(scene), scene.setup.frame), 0.95);
}

TEST_P(SetScenes, GiveTheDocumentNotAQuadOfOtherEdges) {
    const DeskScene scene = benchScene(GetParam());
    ASSERT_TRUE(scene.hasPage);
    expectPageFound(scene);
}

INSTANTIATE_TEST_SUITE_P(
    , SetScenes,
    testing::Values(SetScene{"ID card on light grey, a shadow along it and a pen", 20261216, 182},
                    SetScene{"ID card on a printed cloth, a pen over it", 7, 122},
                    SetScene{"receipt on plain light, a pen over it", 7, 135},
                    SetScene{"ID card on a checked cloth, a hand over it", 7, 74},
                    SetScene{"passport on a checked cloth, glare", 20261216, 34},
                    SetScene{"A4 page on a finely checked cloth", 20261216, 114},
                    SetScene{"A4 page on a finely checked cloth, a shadow over it", 20261216, 72},
                    SetScene{"bank slip on a checked cloth", 7, 77},
                    SetScene{"bank slip on a checked cloth, beside a strip of it", 20261216, 161},
                    SetScene{"passport on a checked cloth, a shadow over it", 7, 118},
                    SetScene{"ID card on plain light, a pen over it", 20261216, 8},
                    SetScene{"ID card on a cutting mat", 7, 152},
                    SetScene{"ID card on a cutting mat, a hand beside it", 7, 194},
                    SetScene{"ID card on a cutting mat, glare", 7, 68},
                    SetScene{"passport on a finely checked cloth", 20261216, 202},
                    SetScene{"passport on a finely checked cloth, a hand over it", 20261216, 160},
                    SetScene{"receipt on a finely checked cloth, glare", 20261216, 159},
                    SetScene{"bank slip on a finely checked cloth", 7, 119},
                    SetScene{"passport on plain light", 7, 94},
                    SetScene{"passport on plain light, glare", 7, 178},
                    SetScene{"A4 page on a checked cloth, shadow and glare over it", 20261216, 198},
                    SetScene{"ID card on a finely checked cloth", 20261216, 32},
                    SetScene{"receipt on plain light, a hand over its end", 7, 51},
                    SetScene{"ID card on plain light, a shadow and a pen over a side", 7, 176},
                    SetScene{"letter page on plain light, cut close to its print", 7, 175},
                    SetScene{"passport on light grey, beside a shadow's edge", 20261216, 58},
                    SetScene{"receipt on plain light, a side in a lamp's shadow", 15, 177},
                    SetScene{"passport on plain light, a side in a lamp's shadow", 13, 136},
                    SetScene{"passport on plain light, its half's side in a shadow", 18, 178},
                    SetScene{"receipt on plain dark, its end along a shadow's edge", 3, 87},
                    SetScene{"receipt on a coarsely checked cloth", 7, 33},
                    SetScene{"bank slip on a coarsely checked cloth, a shadow over it", 7, 161},
                    SetScene{"receipt on wood grain", 3, 189},
                    SetScene{"receipt on wood grain, a hand over it", 9, 189},
                    SetScene{"passport on wood grain, a pen over it", 17, 22},
                    SetScene{"receipt on a finely checked cloth, its ends by pale checks", 13, 117},
                    SetScene{"receipt on a finely checked cloth, a shadow and a hand", 1, 201},
                    SetScene{"receipt on wood grain, its ends along the grain", 2, 63},
                    SetScene{"receipt on wood grain, a pen, beside a streak", 13, 105},
                    SetScene{"ID card on wood grain", 6, 62},
                    SetScene{"ID card on a cutting mat, beyond its band", 8, 194},
                    SetScene{"ID card on a cutting mat, a side along a grid line", 1, 152},
                    SetScene{"ID card on a cutting mat, shadow and hand, on the grid", 15, 68},
                    SetScene{"ID card on wood grain, a hand, beyond its band", 1, 20},
                    SetScene{"ID card on plain light, shadow and hand, beyond its band", 2, 8},
                    SetScene{"ID card on a checked cloth, beyond its band", 7, 158},
                    SetScene{"ID card on a checked cloth, a hand, beyond its band", 7, 200},
                    SetScene{"ID card on a checked cloth, glare, beyond its band", 3, 74},
                    SetScene{"ID card on a cutting mat, a hand, beyond its band askew", 7, 110},
                    SetScene{"ID card on plain light, a pen across its way out", 13, 8},
                    SetScene{"A4 page on a finely checked cloth, glare", 6, 72},
                    SetScene{"receipt on a finely checked cloth, checks beside its end", 14, 159},
                    SetScene{"passport on plain light, a shadow over it, beyond its fold", 10, 10},
                    SetScene{"passport on plain light, its other page pale, beyond its fold", 12,
                             94},
                    SetScene{"passport on plain light, its far page's edge faint", 19, 94},
                    SetScene{"passport on plain light, a pen, its far page's edge faint", 6, 10},
                    SetScene{"passport on plain light, far page past the closer view", 4, 136},
                    SetScene{"passport on plain light, no brighter than the desk", 4, 10},
                    SetScene{"passport on plain light, no brighter, a shadow beside it", 2, 10},
                    SetScene{"passport on plain light, no brighter, shaded across", 17, 94},
                    SetScene{"passport on plain light, no brighter, its far page shaded", 10, 136},
                    SetScene{"bank slip on plain light, green, a hand and glare", 14, 53},
                    SetScene{"ID card on plain light, its band past its print", 8, 92},
                    SetScene{"receipt on plain light, print close to its sides", 3, 177},
                    SetScene{"receipt on plain light, print close to it, a hand", 4, 135},
                    SetScene{"ID card on plain light, print close to it, a shadow", 1, 134},
                    SetScene{"ID card on a printed cloth in a shadow", 19, 38},
                    SetScene{"receipt on plain dark, a hand and a pen over it", 4, 171},
                    SetScene{"letter page on plain light, cut, a slanting shadow", 15, 91},
                    SetScene{"letter page on plain dark, cut, a table's edge across", 11, 43},
                    SetScene{"letter page on light grey, cut across its print", 20, 139},
                    SetScene{"letter page on a printed cloth, cut, a shadow's edge", 19, 79},
                    SetScene{"letter page on a cutting mat, cut, a slanting shadow", 6, 151},
                    SetScene{"passport on a checked cloth, along its rows", 3, 202},
                    SetScene{"passport on a checked cloth, a pen, along its rows", 10, 118},
                    SetScene{"passport on a checked cloth, its fold no side", 1, 202},
                    SetScene{"ID card on a checked cloth, its photo's edge no side", 5, 158},
                    SetScene{"A4 page on a checked cloth, along its rows", 1, 30},
                    SetScene{"ID card on a cutting mat, its short sides turned", 13, 26},
                    SetScene{"ID card on a printed cloth, a pen, its sides turned", 15, 38},
                    SetScene{"passport on a printed cloth, no sheet around it", 13, 82},
                    SetScene{"passport on a printed cloth, glare, no sheet around it", 17, 82},
                    SetScene{"receipt on a printed cloth, no sheet around it", 15, 81},
                    SetScene{"passport on a checked cloth, pale checks beside it", 11, 160},
                    SetScene{"bank slip on a checked cloth, shaded, pale checks by it", 20, 119},
                    SetScene{"receipt on a checked cloth, no line along its sides", 4, 33},
                    SetScene{"receipt on a checked cloth, a pen, no line along it", 16, 75},
                    SetScene{"bank slip on a checked cloth, a hand, no line along it", 16, 203},
                    SetScene{"letter page on a checked cloth, cut, its print outlined", 15, 115},
                    SetScene{"A4 page on a checked cloth, shaded, its print outlined", 3, 156},
                    SetScene{"ID card on a checked cloth, a hand, its band cut off", 18, 74},
                    SetScene{"receipt on a checked cloth, shaded, a row beyond its end", 7, 75},
                    SetScene{"receipt on a checked cloth, glare, a row beyond its end", 5, 201},
                    SetScene{"ID card on a checked cloth, no line, thin margins", 12, 74},
                    SetScene{"ID card on a checked cloth, shaded, no line, thin margins", 12, 32},
                    SetScene{"receipt on a checked cloth, no line, its print filled in", 13, 75},
                    SetScene{"letter page on a checked cloth, cut, a row beyond its end", 8, 199},
                    SetScene{"passport on a checked cloth, glare, checks past two sides", 5, 160},
                    SetScene{"ID card on a checked cloth, checks past a side", 1, 116},
                    SetScene{"bank slip on a checked cloth, glare, finer look across it", 18, 119},
                    SetScene{"bank slip on a checked cloth, a pen, checks past a side", 18, 203},
                    SetScene{"ID card on a checked cloth, checks far past a side", 18, 200},
                    SetScene{"ID card on a checked cloth, a pen, a side along its photo", 13, 74},
                    SetScene{"ID card on a checked cloth, a pale check by its corner", 14, 74},
                    SetScene{"ID card on a checked cloth, shaded, a side along its photo", 16, 200},
                    SetScene{"ID card on plain dark, an arm reaching to it", 5, 2},
                    SetScene{"passport on a cutting mat, an arm reaching to it", 18, 112},
                    SetScene{"receipt on plain dark, a pen across it", 13, 87},
                    SetScene{"ID card on plain dark, a pen along a side", 11, 86},
                    SetScene{"ID card on a cutting mat, a pen across it", 4, 152},
                    SetScene{"receipt on a cutting mat, among its thin lines", 16, 111},
                    SetScene{"small ID card on a cutting mat, a pen, a fine grid", 15, 110},
                    SetScene{"small ID card on a cutting mat, a pen, glare", 2, 68},
                    SetScene{"A4 page on plain light, a hand over its top edge", 4, 6},
                    SetScene{"A4 page on plain light, glare, a hand over its top edge", 18, 174},
                    SetScene{"receipt on plain dark, a hand over its bottom edge", 14, 87},
                    SetScene{"ID card on a checked cloth, a pale check by its band", 2, 116},
                    SetScene{"ID card on a checked cloth, a pen, pale checks by its band", 10, 116},
                    SetScene{"ID card on a checked cloth, its margins seen closer", 1, 200},
                    SetScene{"ID card on a checked cloth, a shadow, margins seen closer", 1, 32},
                    SetScene{"bank slip on a checked cloth darkened by a shadow", 16, 77},
                    SetScene{"A4 page on a checked cloth darkened by a shadow", 19, 156},
                    SetScene{"ID card on a checked cloth darkened by a shadow", 8, 116},
                    SetScene{"ID card on a checked cloth, a shadow, unseen closer", 18, 158},
                    SetScene{"small ID card on plain light, a pen, many band lines", 3, 176},
                    SetScene{"small passport on wood grain, among the grain's lines", 4, 148},
                    SetScene{"ID card on a checked cloth, its print outlined closer", 17, 158},
                    SetScene{"ID card on a checked cloth, a side cut across it closer", 20, 116},
                    SetScene{"passport on a checked cloth, a part of it outlined closer", 1, 202},
                    SetScene{"passport on a checked cloth, a pen, glare, past its fold", 3, 160},
                    SetScene{"passport on a checked cloth, glare, past its fold closer", 15, 118},
                    SetScene{"passport on a checked cloth, a pen, rows to the top edge", 1, 118},
                    SetScene{"receipt on a checked cloth, shaded, narrow and turned", 16, 33},
                    SetScene{"receipt on plain dark, narrow and turned", 17, 3},
                    SetScene{"bank slip on a checked cloth, glare joining checks to it", 3, 77},
                    SetScene{"bank slip on a checked cloth, glare over checks by it", 12, 161},
                    SetScene{"receipt on a checked cloth, a pen, columns of print", 5, 159},
                    SetScene{"receipt on a finely checked cloth, glare past its end", 13, 33},
                    SetScene{"receipt on a checked cloth, a hand over its end", 1, 33},
                    SetScene{"receipt on a checked cloth, a hand over its end, cut", 20, 201},
                    SetScene{"receipt on a checked cloth, glare, a run cut short", 4, 117},
                    SetScene{"receipt on a checked cloth, shaded, a run cut short", 7, 201},
                    SetScene{"receipt on a checked cloth, a pen parting its plain area", 14, 201},
                    SetScene{"receipt on a checked cloth, shaded, turned, corners cut", 2, 201},
                    SetScene{"letter page on a checked cloth, cut, print past a side", 19, 115},
                    SetScene{"passport on a checked cloth, shaded, print past a side", 15, 76},
                    SetScene{"letter page on a checked cloth, shaded, print by a side", 8, 73},
                    SetScene{"ID card on wood grain, seen closer beside a strip of it", 16, 20},
                    SetScene{"receipt on a checked cloth, its end's line turned", 13, 201},
                    SetScene{"ID card on a checked cloth, a hand, its end's line turned", 10, 74}),
    [](const testing::TestParamInfo<SetScene>& info) { return caseName(info.param.name); });

// Letter pages of the bench's sets running off the picture over a corner of
// their own: a table rule or a shadow once stood in for the side beyond the
// picture, or an inner edge of the print one whose own side shows only a
// short stretch before the picture's edge. Cut to the picture, the quad
// found is what is visible.
class SetScenesOverACorner : public testing::TestWithParam<SetScene> {};

TEST_P(SetScenesOverACorner, GiveThePageCutToThePicture) {
    const DeskScene scene = benchScene(GetParam());
    ASSERT_TRUE(scene.offPicture);
    expectPageFound(scene);
}

INSTANTIATE_TEST_SUITE_P(, SetScenesOverACorner,
                         testing::Values(SetScene{"on plain dark, a pen over it", 7, 43},
                                         SetScene{"on a printed cloth, a shadow over it", 7, 163},
                                         SetScene{"on wood grain", 7, 187},
                                         SetScene{"on plain light", 20261216, 175},
                                         SetScene{"on plain light, a short side, glare", 10, 7},
                                         SetScene{"on wood grain, a short side", 4, 19},
                                         SetScene{"on a printed cloth, a short side", 8, 163}),
                         [](const testing::TestParamInfo<SetScene>& info) {
                             return caseName(info.param.name);
                         });

// Strips and squares of a checked cloth or a cutting mat are bordered all
// round; they are no page. A lamp's shadow across bare wood grain can still
// pass for a page running off the picture now and then; the other desks,
// bare, give no page.
class BareDesks : public testing::TestWithParam<DeskKind> {};

TEST_P(BareDesks, ShowNoPage) {
    static const std::vector<DeskScene> scenes = deskSceneSet(15, 0, 3, {{1600, 1200}});
    PageDetector detector;
    for (const DeskScene& scene : scenes)
        if (scene.desk == GetParam())
            EXPECT_FALSE(detector.find(renderDeskScene(scene)).has_value());
}

INSTANTIATE_TEST_SUITE_P(, BareDesks,
                         testing::Values(DeskKind::PlainDark, DeskKind::PlainLight,
                                         DeskKind::LightGrey, DeskKind::CuttingMat,
                                         DeskKind::Checked, DeskKind::Printed),
                         [](const testing::TestParamInfo<DeskKind>& info) {
                             return caseName(deskName(info.param));
                         });

// Empty desks of the bench's sets where a patch or strip of checks, glare
// between a mat's lines, or a strip of printed cloth beside a dark object at
// the picture's edge passed for a page; or a strip of printed cloth between
// dark objects, closed by a line that the cloth goes on across (also where
// its print showed as a mat's grid at twice the detail); or a glare patch
// on wood, bordered all round by the grain and the lines closing it; or a
// streak of wood or a strip of printed cloth beside a shadow's edge at the
// picture's edge; or a patch of printed cloth, its colour all over the desk,
// between objects.
class BareSetScenes : public testing::TestWithParam<SetScene> {};

TEST_P(BareSetScenes, ShowNoPage) {
    const DeskScene scene = benchScene(GetParam());
    ASSERT_FALSE(scene.hasPage);
    PageDetector detector;
    EXPECT_FALSE(detector.find(renderDeskScene(scene)).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    , BareSetScenes,
    testing::Values(SetScene{"coarsely checked cloth, checks at the picture's edge", 2, 215},
                    SetScene{"coarsely checked cloth", 17, 215},
                    SetScene{"coarse checks, a block of them seen closer", 22, 215},
                    SetScene{"coarse checks, a strip one check wide", 29, 215},
                    SetScene{"coarse checks, a strip of them at the edge", 74, 215},
                    SetScene{"coarse checks, few rows of them", 76, 215},
                    SetScene{"cutting mat, glare", 12, 214},
                    SetScene{"cutting mat, glare beside a shadow", 12, 221},
                    SetScene{"cutting mat, its grid seen only closer", 31, 214},
                    SetScene{"cutting mat, its grid seen only closer under glare", 94, 221},
                    SetScene{"cutting mat, glare seen closer beside the first finding", 81, 214},
                    SetScene{"printed cloth, beside a dark object at the edge", 4, 216},
                    SetScene{"printed cloth, between objects at the edge", 9, 230},
                    SetScene{"printed cloth, between an object and a shadow", 8, 230},
                    SetScene{"printed cloth, closed across between objects", 74, 230},
                    SetScene{"printed cloth, closed across beside an object", 56, 230},
                    SetScene{"printed cloth, closed across, seen again closer", 26, 223},
                    SetScene{"printed cloth, closed across away from the edges", 34, 223},
                    SetScene{"printed cloth, closed across, a grid at twice the detail", 83, 230},
                    SetScene{"wood grain, glare in a shadow", 64, 227},
                    SetScene{"wood grain, glare", 82, 227},
                    SetScene{"wood grain, a streak beside a shadow's edge", 28, 213},
                    SetScene{"wood grain, a streak across, beside a shadow's edge", 54, 213},
                    SetScene{"printed cloth, beside a shadow's edge at the edge", 117, 230},
                    SetScene{"printed cloth, a patch between objects at the edge", 92, 223},
                    SetScene{"printed cloth, a patch between objects and a shadow", 103, 216}),
    [](const testing::TestParamInfo<SetScene>& info) { return caseName(info.param.name); });

// The pale ground of a checked cloth, as pale as paper between its bands.
const cv::Vec3b kPaleCloth{226, 228, 232};

struct SmallDocument {
    const char* name;
    SceneDocument document;
    cv::Vec3b desk;
    double share; // of the picture
    double angle;
    DeskPattern pattern = DeskPattern::None;
};

class SmallDocuments : public testing::TestWithParam<SmallDocument> {};

// An ID card under a camera that sees an A3 sheet covers about 4 % of the
// picture; a receipt little more.
TEST_P(SmallDocuments, AreFoundAndCutClosely) {
    const SmallDocument& c = GetParam();
    SceneSpec setup;
    setup.frame = {1600, 1200};
    setup.document = c.document;
    setup.deskColor = c.desk;
    setup.deskTexture = 0.3;
    setup.deskPattern = c.pattern;
    setup.paperColor = {236, 238, 240};
    setup.angleDegrees = c.angle;
    setup.center = {0.45, 0.55};
    const cv::Size2d mm = documentSizeMm(c.document);
    setup.pageHeight = std::sqrt(c.share * 1600.0 / 1200 * mm.height / mm.width);
    const RenderedScene scene = renderScene(setup);
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(scene.bgr);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, scene.corners, setup.frame), 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    , SmallDocuments,
    testing::Values(
        SmallDocument{"ID card on a dark desk", SceneDocument::IdCard, kDarkDesk, 0.04, 12},
        SmallDocument{"ID card on a light desk", SceneDocument::IdCard, kLightDesk, 0.04, -25},
        SmallDocument{"receipt on a dark desk", SceneDocument::Receipt, kDarkDesk, 0.03, 30},
        SmallDocument{"receipt on a light desk", SceneDocument::Receipt, kLightDesk, 0.025, -15},
        SmallDocument{"ID card on a light desk, smaller", SceneDocument::IdCard, kLightDesk, 0.025,
                      20},
        SmallDocument{"passport on a light desk", SceneDocument::Passport, kLightDesk, 0.05, -8},
        // The card's coloured band, darker than a pale desk, runs a few
        // millimetres inside its top edge.
        SmallDocument{"ID card on a light desk, larger", SceneDocument::IdCard, kLightDesk, 0.07,
                      10},
        SmallDocument{"ID card on a light desk, smallest", SceneDocument::IdCard, kLightDesk, 0.02,
                      6},
        // The rows of checks outnumber and outvote a receipt's short sides,
        // and long strips of the cloth outscore its outline.
        SmallDocument{"receipt on a checked cloth", SceneDocument::Receipt, kPaleCloth, 0.05, 20,
                      DeskPattern::Checked},
        SmallDocument{"receipt on a checked cloth, larger", SceneDocument::Receipt, kPaleCloth,
                      0.07, -12, DeskPattern::Checked}),
    [](const testing::TestParamInfo<SmallDocument>& info) { return caseName(info.param.name); });

struct OffThePicture {
    const char* name;
    PageCorners corners; // fractions of the picture
    cv::Vec3b desk;
    int cornersOnEdges; // of the quad found
    int cornersBeyond;
};

class PagesOffThePicture : public testing::TestWithParam<OffThePicture> {};

// A page running off over one edge of the picture is cut at that edge; one
// running off over its own corner keeps that corner, beyond the picture.
TEST_P(PagesOffThePicture, AreCutToWhatIsVisible) {
    const OffThePicture& c = GetParam();
    SceneSpec setup = scene(0, 0, 0, c.desk);
    setup.cornerFractions = c.corners;
    const cv::Mat picture = renderScene(setup).bgr;
    PageDetector detector;
    const std::optional<PageQuad> quad = detector.find(picture);
    ASSERT_TRUE(quad.has_value());
    EXPECT_GE(pageOverlap(*quad, visiblePart(pageCorners(setup), setup.frame), setup.frame), 0.97);
    const cv::Rect2f inside(-1, -1, float(picture.cols + 2), float(picture.rows + 2));
    const int onEdge = int(std::count_if(quad->begin(), quad->end(), [&](cv::Point2f p) {
        return inside.contains(p) &&
               (std::abs(p.x) < 1 || std::abs(p.y) < 1 || std::abs(p.x - picture.cols) < 1 ||
                std::abs(p.y - picture.rows) < 1);
    }));
    const int beyond = int(std::count_if(quad->begin(), quad->end(),
                                         [&](cv::Point2f p) { return !inside.contains(p); }));
    EXPECT_EQ(onEdge, c.cornersOnEdges);
    EXPECT_EQ(beyond, c.cornersBeyond);
}

INSTANTIATE_TEST_SUITE_P(
    , PagesOffThePicture,
    testing::Values(OffThePicture{"over the right edge",
                                  {{{0.45, 0.12}, {1.2, 0.18}, {1.15, 0.95}, {0.4, 0.88}}},
                                  kDarkDesk,
                                  2,
                                  0},
                    OffThePicture{"over the bottom edge",
                                  {{{0.3, 0.35}, {0.75, 0.3}, {0.8, 1.3}, {0.35, 1.35}}},
                                  kLightDesk,
                                  2,
                                  0},
                    // Turned, its top corner pokes out over the top edge: five-sided
                    // where the picture shows it.
                    OffThePicture{
                        "turned, its corner over the top edge",
                        {{{0.258, -0.083}, {0.793, 0.148}, {0.662, 0.683}, {0.127, 0.452}}},
                        kDarkDesk,
                        0,
                        1},
                    OffThePicture{"turned, its corner over the right edge, light desk",
                                  {{{0.52, 0.16}, {1.08, 0.42}, {0.86, 0.86}, {0.30, 0.60}}},
                                  kLightDesk,
                                  0,
                                  1}),
    [](const testing::TestParamInfo<OffThePicture>& info) { return caseName(info.param.name); });

struct CameraView {
    const char* name;
    double focal; // times the picture's width
    double leanX, leanY;
    SceneDocument document;
    double turnDegrees;
    cv::Point2d aim; // fractions of the picture
};

double longerOf(cv::Point2f a, cv::Point2f b, cv::Point2f c, cv::Point2f d) {
    return std::max(cv::norm(b - a), cv::norm(d - c));
}

class StraightenedSize : public testing::TestWithParam<CameraView> {};

// The page comes out in the document's own proportions however the camera
// sees it, and no side of it is shrunk.
TEST_P(StraightenedSize, KeepsTheDocumentsProportions) {
    const CameraView& view = GetParam();
    const cv::Size frame(1600, 1200);
    const DeskCamera camera(frame, view.focal * frame.width, view.leanX, view.leanY);
    const cv::Size2d mm = documentSizeMm(view.document);
    const PageQuad quad =
        quadOf(camera.project(mm, view.turnDegrees * CV_PI / 180,
                              {view.aim.x * frame.width, view.aim.y * frame.height}, 500));
    const cv::Size size = straightenedSize(quad, frame);
    EXPECT_NEAR(double(size.width) / size.height, mm.width / mm.height,
                0.01 * mm.width / mm.height);
    EXPECT_GE(size.width, longerOf(quad[0], quad[1], quad[3], quad[2]) - 1);
    EXPECT_GE(size.height, longerOf(quad[0], quad[3], quad[1], quad[2]) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    , StraightenedSize,
    testing::Values(
        CameraView{"straight down", 1.0, 0, 0, SceneDocument::A4, 0, {0.5, 0.5}},
        CameraView{"straight down, turned", 1.0, 0, 0, SceneDocument::IdCard, 30, {0.5, 0.5}},
        // Top and bottom stay parallel: the usual focal length stands in.
        CameraView{"leaning away, top shorter", 1.0, 0.35, 0, SceneDocument::A4, 0, {0.5, 0.5}},
        CameraView{
            "leaning sideways, wide lens", 0.8, 0.25, -0.3, SceneDocument::A4, 12, {0.45, 0.55}},
        CameraView{"leaning both ways, long lens, off the middle",
                   1.6,
                   -0.3,
                   0.2,
                   SceneDocument::Receipt,
                   -25,
                   {0.3, 0.35}},
        CameraView{
            "passport leaning, turned", 1.1, 0.3, 0.3, SceneDocument::Passport, 35, {0.6, 0.6}}),
    [](const testing::TestParamInfo<CameraView>& info) { return caseName(info.param.name); });

// The overlap the tests and the bench judge by: a quad found away from the
// page shares no polygon with it and overlaps it not at all.
struct OverlapCase {
    const char* name;
    PageQuad found;
    double overlap;
};

TEST(PageOverlap, IsTheSharedShareOfBoth) {
    const std::vector<cv::Point2f> truth = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    const OverlapCase cases[] = {
        {"the page itself", {{{100, 100}, {300, 100}, {300, 200}, {100, 200}}}, 1.0},
        {"its left half", {{{100, 100}, {200, 100}, {200, 200}, {100, 200}}}, 0.5},
        {"apart from it", {{{400, 300}, {500, 300}, {500, 400}, {400, 400}}}, 0.0},
        {"touching a corner only", {{{300, 200}, {400, 200}, {400, 300}, {300, 300}}}, 0.0},
    };
    for (const OverlapCase& c : cases)
        EXPECT_NEAR(pageOverlap(c.found, truth, {640, 480}), c.overlap, 1e-6) << c.name;
}

} // namespace
} // namespace pixolancer
