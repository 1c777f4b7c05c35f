// Finds the document page in a camera picture: its four corners, for the
// automatic crop and for the outline on the live picture.
#pragma once

#include "canny_edges.h"
#include "disc_morphology.h"

#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace pixolancer {

// Corners of the page in continuous picture coordinates (pixel (i, j) covers
// [i, i+1) x [j, j+1)): top-left, top-right, bottom-right, bottom-left as the
// page lies in the picture. One corner may lie beyond the picture, where a
// page running off it over that corner has it.
using PageQuad = std::array<cv::Point2f, 4>;

// Width and height of the straightened page, in the page's own proportions
// as the quad's perspective gives them for a camera looking at the middle of
// a picture of `pictureSize`; large enough that no side of the page is
// shrunk.
cv::Size straightenedSize(const PageQuad& quad, cv::Size pictureSize);

// Looks for the page on a downscaled copy and scales the corners back up.
//
// The page is taken to be brighter than what lies around it. Long straight
// step edges are found (Hough lines through Canny edges that separate two
// flat areas, so lines of text and table rules do not count); every choice of
// two roughly horizontal and two roughly vertical lines is scored by how much
// of the quad's outline has the brighter side inside (a quad whose opposite
// sides differ in width by far more than a keystone makes is none), and the
// best quad's sides are refitted to their edge points, first on the working
// copy, then on the picture itself, where a short side turned off its edge
// (its ends on a row of checks, a hand or a shadow) is first turned back by
// sliding its ends along the long sides. A hand or a shadow over part of a
// side only shortens that side's support. Rows of evenly spaced parallel
// steps alike (checked cloth, tiles) are the desk's and are left out, as
// are, on a mat (its grid seen, or its deep colour where the grid is too
// fine to show rows), lines with too few steps to border any side (its thin
// lines); among the best-bordered
// quads the one with paper all along the inside of its outline wins, and one
// with desk pattern or skin (an arm, as even as paper and brighter than a
// dark desk, running on from the document; a sheet as warm in colour all
// round is paper) along much of it is no page at all, as is, off a checked cloth,
// one with a side along a pen across the page (paper going on past it), or,
// off a pale desk, one with a weakly bordered side that the desk goes on
// across as bright outside as inside (a strip of desk between dark objects); on a
// checked cloth, a side with checks inside it or paper outside it counts
// against its quad (so does one with a hand inside it, past the end of a
// page it lies over), and the winner's side with checks inside it (a row of the
// cloth beyond a short side that brings no line of its own) moves in along
// its neighbours, by two of the cloth's rows at most, to where paper starts
// along its inside with checks outside,
// unless a hand lies over it or it is the picture's edge. There the best quad
// may still run on past a side of the page to a row of the checks: a side
// with the cloth inside it along most of its length, the checks alternating
// at their pitch along every row up to where plain paper begins, is pulled in
// to there, the picture's edge too; or it may stop short of a side beside
// pale checks at the edge of the page's print (a table's rule): a side with
// paper outside it is pushed out to where the checks begin, stretch by
// stretch along it, if paper lies along its inside there and the cloth along
// its outside.
// Each family keeps its strongest lines, and more where the other family
// has few (a wood grain's streaks outvote a small document's short sides):
// those beyond the strongest are sides only of a small document, looked for
// when the strongest show no larger page; among those, a line a fraction of a
// degree off one kept, through the same edge about the picture's middle, is
// left out, so that a strong edge's Hough lines crowd out no weaker one.
// On a finely checked cloth, whose checks bend the page's border out of the
// Hough votes, the outlines of its wide pale areas in the palest colour,
// where its coloured bands stand apart from paper, are candidate sides too.
// Where no quad borders well enough on a checked cloth, a plain pale area,
// pale over most of every window a pitch across where the cloth is pale in
// only a check or two, is the page when it nearly fills the rectangle
// around it and has paper along the inside of its outline and checks
// outside (next to pale checks a document's side may make no step at all);
// that outline is the paper's own, and no side of it is widened, but one
// with the cloth inside it (checks beyond a short side that glare makes
// pale enough to join the paper) is pulled in as a quad's side is.
// A document's short sides may bring no votes at all (beside a checked
// cloth's pale checks, under a hand or a pen): two facing runs of border
// alike are closed into a quad by the lines across their ends, which off a
// checked cloth must border along most of their way; on one, where those
// turn away from square to the runs (one run cut short by a pale check, a
// hand or a shadow's edge over its end), also by the lines square to the
// runs through the end reaching farther.
// A side whose print borders better than the document's edge a few
// millimetres outside it (a card's coloured band) is moved out to that edge,
// found as a line or, where the band's stronger edge takes its votes, as a
// run of edge points beside the side that the neighbouring sides' edges
// reach on out to (what a pen lying across hides of either, far darker
// than paper, being left out; on a checked cloth, whose pale checks leave
// that edge no step beside them, a line with paper along only half of it
// will do where one neighbouring side's edge reaches on out to it, and
// beside a card's or a slip's band, whose ends a pale check may leave
// without paper inside, one neighbouring side with paper inside out to it,
// but not over a strip that changes from check to check along the side
// where no hand lies on it; there the inner edge of a card's photo, farther
// in from the card's edge than a band's, may border in its place too, and a
// pale check by the card's corner may leave a run few edge points along one
// neighbouring side); one with the
// neighbouring sides' paper reaching on to the picture's edge, to the
// picture's edge (a page cut there close to its print). A side along a fold
// between two pages alike (a passport opened flat) may move out about one
// page width, to the other page's outer edge, found as a line or, where that
// page is pale beside a pale desk, as a faint step down in the brightness
// across the strip beyond the fold, steady along it, about as far out as the
// first page is wide, or, on a checked cloth, whose pale checks leave it no
// step, as where the rows along the fold begin to alternate at the cloth's
// pitch past a page that does not, with a neighbouring side's edge going on
// out to it. A side along a lamp's shadow's edge, which runs on over the desk
// past its ends as strongly, may move out to the page's border in the shadow
// beyond it, though that border steps up faintly. Where no side moves and a
// side's line turns a few degrees off its edge points (a short side's Hough
// bin), the sides are widened again as refitted to those points, parallel to
// the edge beyond.
// A small document is searched for again on a closer view of its surroundings
// (on a checked cloth even when twice the detail found it, where a card's
// margins beside its band and photo show only closer, a view that then only
// mends the finding), which judges it with the cloth's checks as the first look
// saw them; it is no page when that view shows one elsewhere, or none where it
// runs off the picture, lies on a mat's grid or a checked cloth, or fades out
// from its middle (glare), or where only that view sees the desk's pattern;
// when the working copy of a plain pale desk shows no page or a small one,
// borders that step up more faintly than usual (a tinted sheet) are looked for
// on it around a large page enclosing what was found, unless the desk around
// that page shows many such steps (a desk printed all over, whose print they
// outline around the document), and when it still shows none or a small one on
// a checked cloth, or lies on a finely checked cloth, the picture is searched
// again at twice its detail, which adds about two thirds to the time; its page
// stands unless it has clearly less paper along the inside of its outline than
// the first, both judged at that detail (a strip of checks joined to the
// page), where the first has no more paper just outside it or what the finer
// page adds is no more paper-bright than a strip of checks. Off a checked
// cloth, on a copy shrunk from a larger picture, that look takes shorter runs
// of border for sides, as a hand or a pen leaves of a small document's side,
// and a page it finds cut at the picture's edge has no side bordering on past
// its corner (as has none found small at any look: a streak of wood beside a
// shadow's edge); on a pale desk off a checked cloth or a mat, it also takes a
// border to step up half as near on the paper's side, where print runs close
// to a receipt's sides. When still no page shows on a plain pale desk, a
// tinted sheet (a passport's pink pages) may be no brighter than the desk,
// only of another colour: the page is looked for again on how far each
// colour's tint (red above green, green above blue) lies from the desk's,
// skin counting as desk, unless that shows steps all over the desk (a desk
// printed in colours); a small outline found first, of a tint going on
// past one of its sides (a passport's page beyond a fold or a shadow's
// edge), gives way only to a sheet around it.
// A page running off the picture is cut at the picture's edge, unless, off a
// mat, a border crosses it from side to side stepping up away from the cut,
// about as its far side runs (the page's own edge, with a hand or a lit
// stretch of desk between; where a hand reaches over that edge
// from beyond the cut, along the rest of it), where its sides do not both border
// on from there to the cut over less than half their length (a table's or a
// shadow's edge on the page). Its print along the cut counts against it
// only where its sides do not border right up to the cut or its paper there
// is darker than along them (a hand, a strip of desk). One running off over
// a corner of it (its own corner beyond the picture, two of its sides
// crossing the picture's edges) comes back with that corner where those two
// sides meet, beyond the picture: cut to the picture, the quad is what is
// visible. On a desk printed all over (off a checked cloth or a mat), a page
// whose inside is in a colour that covers much of the desk around it is a
// patch of the desk between the things lying on it.
//
// Keeps its working images between calls; one detector per thread.
struct PageLine;

class PageDetector {
public:
    PageDetector();
    ~PageDetector();

    // Long side of the working copy; smaller pictures are used as they are.
    static constexpr int workingSide = 480;

    // The page's corners, or nothing when no page stands out of the picture.
    std::optional<PageQuad> find(const cv::Mat& bgr);
    // Same, with the picture already shrunk to sizeWithin(size, workingSide).
    std::optional<PageQuad> find(const cv::Mat& bgr, const cv::Mat& workingCopy);
    // Same, with the picture also halved on its way to finerSize(size), as
    // halvedFor gives it, so that a finer look does not halve it again.
    std::optional<PageQuad> find(const cv::Mat& bgr, const cv::Mat& workingCopy,
                                 const cv::Mat& halved);

    // Size of the copy looked at when the working copy shows no page.
    static cv::Size finerSize(cv::Size picture);

private:
    // find's looks, first on the working copy, at a desk judged as
    // shadedCloth_ says; the first look's grid_ is left in `onGrid`.
    std::optional<PageQuad> look(const cv::Mat& bgr, const cv::Mat& workingCopy,
                                 const cv::Mat& halved, bool& onGrid);
    // The page in `picture`, which shows `area` of the whole picture
    // (`whole`) shrunk, in the whole picture's coordinates; it must cover
    // `minShare` of `picture`, and its sides are taken from lines with
    // edge points along 1 / `voteDivisor` of the picture's shorter side.
    std::optional<PageQuad> search(const cv::Mat& picture, const cv::Rect& area,
                                   const cv::Rect& whole, double minShare, int voteDivisor);
    // The same on `picture` as last searched, with borders that step up by
    // `step` or more.
    std::optional<PageQuad> searchBorders(const cv::Mat& picture, const cv::Rect& area,
                                          const cv::Rect& whole, double minShare, int step,
                                          int voteDivisor);
    void findStepEdges();
    // Picture edges that `picture` shares with the whole: top, bottom, left,
    // right; lines need votes as search's `voteDivisor` sets them.
    void collectLines(const std::array<bool, 4>& pictureEdges, int voteDivisor);
    // Gives each line its room in the running counts, after what is there,
    // and samples them side by side.
    void sampleLines(std::vector<PageLine>& lines);
    // Fills the line's running counts from its offset on; touches nothing
    // else shared, so lines may be sampled side by side.
    void sampleLine(PageLine& line);
    // The best run of border along a sampled line on its brighter side, where
    // a gap costs more than a step earns: its first and last positions, the
    // side the brighter area lies on, and the positions with a step.
    struct BorderRun {
        cv::Point2f from, to, bright;
        int support = 0;
    };
    BorderRun borderRun(const PageLine& line) const;
    void dropPatterns();
    // Whether the last search lay on a checked cloth too fine for the page's
    // border to keep its direction where the checks meet it.
    bool onFineChecks() const;
    // Whether the last search lay on a mat's grid: seen as rows both ways,
    // or, where its squares span only a few working pixels, told by the
    // mat's colour off a checked cloth.
    bool onMat() const { return grid_ || (deepDesk_ && checkPitch_ == 0); }
    // The pitch of the checked cloth the search under way judges the page
    // on: seen in it, or taken from the first look; 0 off a checked cloth.
    float judgedPitch() const { return checkPitch_ > 0 ? checkPitch_ : clothPitch_; }
    // On a finely checked cloth, the sides of its pale areas as wide as a
    // page (`minArea` working pixels), ahead of the other lines.
    void addPaperOutlines(const cv::Mat& picture, double minArea);
    // The palest of the picture's colours, into paper_.
    void palestColour(const cv::Mat& picture);
    // On a checked cloth, the quad of a plain pale area of `minArea` working
    // pixels or more with paper along the inside of its outline.
    std::optional<PageQuad> plainArea(const cv::Mat& picture, double minArea);
    // The lines across the ends of two facing borders as long as each
    // other, which close a quad of the two.
    void addBorderEnds();
    // The best quad of `minArea` working pixels or more; one with a crowded
    // side (see PageLine) no larger than `maxCrowdedArea`, none when 0.
    std::optional<PageQuad> bestQuad(double minArea, double maxCrowdedArea) const;
    // Border found along `line` from corner a to corner b with the page on
    // the side of `inner`, and the length looked along.
    std::pair<double, double> sideSupport(const PageLine& line, cv::Point2f a, cv::Point2f b,
                                          cv::Point2f inner) const;
    // Whether `line`, a side of the quad with `inner` inside, borders on past
    // the side's end `corner` (coming from `from`) as it does along the side:
    // the edge of something larger than the quad.
    bool runsOnPast(const PageLine& line, cv::Point2f from, cv::Point2f corner,
                    cv::Point2f inner) const;
    // Whether a line crosses the quad from one neighbour of its side `cut`
    // (on the picture's edge) to the other, as the edge of a page lying
    // beyond it away from the cut.
    bool splitAcross(const std::array<const PageLine*, 4>& sides, const PageQuad& quad,
                     int cut) const;
    // Whether a pixel's colour is skin's: a hand's or an arm's.
    static bool skinColoured(const cv::Vec3b& bgr);
    // Places along `line` from a to b with skin on it and just beyond it,
    // away from `away`: a hand reaching over a page's edge.
    double skinAcross(const PageLine& line, cv::Point2f a, cv::Point2f b, cv::Point2f away) const;
    // How well the quad's sides (top, right, bottom, left) border it: nothing
    // when too little of its outline or of any side is border. `far` is the
    // corner beyond the picture over which the page may run off it, or -1;
    // `withinAllowed` whether every corner lies near enough to the picture to
    // judge the quad whole instead.
    struct Bordered {
        double score;
        bool overCorner; // judged on what the picture shows of it
        // The side on the picture's edge with the sides beside it bordering
        // right up to it, or -1.
        int openCut;
    };
    std::optional<Bordered> bordered(const std::array<const PageLine*, 4>& sides,
                                     const PageQuad& quad, int far, bool withinAllowed) const;
    // Shares of the quad's outline (`overCorner`, of the outline cut to the
    // picture), just inside it (`towards` 1) or just outside it (-1), as
    // bright as the brightest near it: of the whole outline, and of its least
    // and most even side; `judged` leaves out the side `cut` on the picture's
    // edge where paper as bright as along the others lies inside it; inside
    // and during a search, `skin` is the share that is skin-coloured, where
    // some side has little of it, and then the least even side's share leaves
    // out even skin running on for a check's length or more (a hand).
    struct Evenness {
        double all = 0;
        double leastSide = 1;
        double mostSide = 0;
        double judged = 0;
        double skin = 0;
    };
    Evenness evenness(const PageQuad& quad, bool overCorner, float towards, int cut = -1) const;
    // Places along `band`, the brightness along a side, about as bright as
    // the brightest near them; `brightest` is room for those.
    int evenPlaces(std::vector<uchar>& band, cv::Mat& brightest) const;
    // Places along `band` that are even (as `brightest` from evenPlaces has
    // it) and skin-coloured (as `skin` has it), in runs of `minRun` or more.
    static int evenSkin(const std::vector<uchar>& band, const std::vector<uchar>& skin,
                        const cv::Mat& brightest, int minRun);
    // The share of the side from a to b, just inside it (`towards` 1) or just
    // outside (-1), as bright as the brightest near it (in `all`), and during
    // a search the share that is so and skin-coloured.
    Evenness sideEvenness(cv::Point2f a, cv::Point2f b, cv::Point2f inward, float towards) const;
    // On a checked cloth, the quad with each side that has checks inside it
    // and is not the picture's edge moved in parallel to itself, its ends
    // along the sides beside it, to where paper lies all along its inside and
    // checks along its outside.
    PageQuad movedToPaper(const PageQuad& quad) const;
    // Over the quad's weakly bordered sides, the largest share of the places
    // with paper just inside where just outside is as bright: the desk going
    // on across the side.
    double deskAcross(const std::array<const PageLine*, 4>& sides, const PageQuad& quad) const;
    // Over the quad's sides, the largest share of the places where, past a
    // narrow band just outside as dark as along the rest of the side, paper
    // as bright as just inside goes on: a pen lying across the page.
    double paperBeyond(const std::array<const PageLine*, 4>& sides, const PageQuad& quad) const;
    // On a checked cloth, the quad with each side that has the cloth inside
    // it (a row of its checks beyond the page) pulled in to where paper
    // begins, judged stretch by stretch along the side; the quad itself when
    // no side moves.
    PageQuad pulledIn(const PageQuad& quad) const;
    // On a checked cloth, the quad with each side that has paper outside it
    // (an outline within the page) pushed out to where the cloth begins,
    // judged stretch by stretch along the side; the quad itself when no side
    // moves.
    PageQuad pushedOut(const PageQuad& quad) const;
    // Whether the side from a to b has paper just outside it, or plainly so
    // a step's reach or two farther out, past a line of print along it.
    bool paperOutside(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const;
    // The quad with each side moved out to the document's own edge where
    // print along that edge bordered better, or to the picture's edge where
    // the document runs off it with print close to the cut (the quad itself
    // when no side moves); `area` and `whole` as searchBorders has them.
    PageQuad widened(const PageQuad& quad, const cv::Rect& area, const cv::Rect& whole) const;
    // Whether a step edge at `p` rises towards `towards`.
    bool risesTowards(cv::Point2f p, cv::Point2f towards) const;
    // Share of `line` from a to b with such an edge rising towards `inward`
    // within a few pixels of it, leaving out the places where just inside is
    // darker than `covered` (a pen across the line), unless those are most.
    double edgesAlong(const PageLine& line, cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                      int covered) const;
    // Per offset up to `reach` out from the side from a to b (away from
    // `inward`), the positions along it with an edge there rising towards
    // `inward`.
    std::vector<int> edgeRuns(cv::Point2f a, cv::Point2f b, cv::Point2f inward, int reach) const;
    // Share of the side from a to b (inside towards `inward`) that lies along
    // a dark valley with paper about as bright on either side: a fold.
    double foldAlong(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const;
    // Whether the side from a to b (inside towards `inward`) is a shadow's
    // edge: its step up inwards runs on over the desk past both its ends,
    // about as large as along it, where a page's own edge would add its own.
    bool shadowEdge(cv::Point2f a, cv::Point2f b, cv::Point2f inward) const;
    // Offset out from the side from a to b (a fold, with the quad reaching
    // `extent` inwards) where the page beyond the fold ends, found on the
    // brightness across a straightened strip beyond it; 0 when none does.
    float farPageEdge(const cv::Mat& gray, cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                      float extent) const;
    // Over the strip from the side from a to b out to `out` (away from
    // `inward`), cut into stretches about a cloth's pitch long, the least
    // over the stretches of the middle row's spread between the darker and
    // the brighter quarter of its brightness along the side.
    float spreadAlong(cv::Point2f a, cv::Point2f b, cv::Point2f inward, float out) const;
    // Share of `line` from a to b with paper just beside it on the side of
    // `inward`, leaving out places as edgesAlong does.
    double paperInside(const PageLine& line, cv::Point2f a, cv::Point2f b, cv::Point2f inward,
                       int covered) const;
    PageQuad refine(const PageQuad& quad);
    // The quad on the picture (`scale` of its pixels to a working one) with
    // each short side turned, its ends slid along the long sides, to where
    // paper rises from the desk across the whole side: a short side's line
    // may come turned off its edge (by a row of checks, or a hand or a
    // shadow over one end) while the long sides lie true.
    static PageQuad slidEnds(const PageQuad& quad, const cv::Mat& bgr, float scale);
    // The borders again on the picture itself, to a fraction of its pixels.
    PageQuad refineOnPicture(const PageQuad& quad, const cv::Mat& bgr, float scale);

    const cv::Mat* colour_ = nullptr; // the picture under way in searchBorders
    cv::Mat small_;
    cv::Mat halved_; // the picture halved for both the working and the finer copy
    cv::Mat finer_;  // the picture at twice the working detail
    cv::Mat closer_; // surroundings of a small page
    cv::Mat gray_;   // blurred brightness
    cv::Mat sharp_;  // gray_ on its way, before the blur
    cv::Mat gradX_;  // CV_16S
    cv::Mat gradY_;
    CannyStorage canny_;
    cv::Mat edges_;       // step edges only
    cv::Mat workingGray_; // gray_ of the working copy, for the later looks
    cv::Mat paper_;       // on a finely checked cloth, where paper may lie
    cv::Mat eroded_;      // paper_ eroded, on the way to its opening
    DiscStorage disc_;    // for opening paper_
    cv::Mat sorted_;      // the palest colour's levels in order
    cv::Mat plain_;       // on a checked cloth, where a plain pale area lies
    struct Peak {
        int votes;
        float rho;
        float theta;
    };
    struct EdgeBin {
        cv::Point at;
        int bin; // of its direction in the Hough accumulator
    };
    std::vector<std::vector<EdgeBin>> stripeBins_; // step edge points, per stripe of rows
    std::vector<cv::Point> edgesByBin_;            // the same in order of their bins
    std::vector<int> stripeBinStarts_;             // per stripe and bin: its count, then its place
    cv::Mat votes_;                                // Hough accumulator, CV_16U
    std::vector<std::vector<Peak>> binPeaks_;      // per Hough bin
    std::vector<Peak> peaks_;
    std::vector<PageLine> lines_;
    std::vector<PageLine> ends_;                      // two per pair of facing borders
    std::vector<std::pair<size_t, size_t>> endPairs_; // those borders among lines_
    // Per line, running counts of sampled positions where the line separates
    // a brighter area on its normal's side (plus) or on the other (minus).
    std::vector<int> plusSums_;
    std::vector<int> minusSums_;
    std::array<bool, 4> pictureEdges_{}; // of the picture searched, as collectLines took them
    float checkPitch_ = 0;               // of a checked cloth under the page, 0 on any other desk
    bool grid_ = false;                  // a cutting mat's grid under the page
    float clothPitch_ = 0;               // first look's checkPitch_, in the closer look's pixels
    int step_ = 0;                       // least step across a border in the search under way
    bool shortRuns_ = false;             // sides taken from shorter runs of border in that search
    bool nearSteps_ = false;             // borders also stepping up within half the reach
    bool gridUnseen_ = false;            // the first look saw no grid that this one may
    bool shadedCloth_ = false;           // rows both ways are a cloth's checks, pale or not
    bool deepDesk_ = false;              // the picture as deeply coloured as a mat's
    bool plainFound_ = false;            // the last search found a plain pale area, not lines
    // The desk's tint (its red above green and green above blue, plus 128),
    // while the look for a sheet of another colour is under way.
    std::optional<cv::Vec2f> deskTint_;
    cv::Mat tints_;
    cv::Mat skin_;
};

} // namespace pixolancer
