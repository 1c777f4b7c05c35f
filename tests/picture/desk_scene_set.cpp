/*
 * Makes random but repeatable desk scenes and draws them. deskSceneSet() runs one SceneMaker,
 * whose single generator feeds the choices of all its scenes, so adding, removing or reordering a
 * draw changes what follows it. make() chooses desk, paper and light, places the page with
 * DeskCamera::project(), and stores its corners as fractions of the picture; shadow, hand, pen and
 * glare are then laid out from those corners. renderDeskScene() later needs the finished scene
 * alone. visiblePart() clips a page to the picture, both while make() slides one over the border
 * and for callers.
 */
#include "desk_scene_set.h"

#include "jpeg/jpeg_codec.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

namespace pixolancer {

namespace {

constexpr double pi = 3.14159265358979323846;

// The look of one kind of desk. make() draws the texture strength of each scene between textureLow
// and textureHigh.
struct Desk {
    cv::Vec3b colour;
    double textureLow, textureHigh;
    DeskPattern pattern;
};

// PlainDark leaves the switch and shares the last return with any value outside the enum, so there
// is a desk to return in each case.
Desk deskOf(DeskKind kind) {
    switch (kind) {
    case DeskKind::PlainDark:
        break;
    case DeskKind::PlainLight:
        return {kLightDesk, 0.0, 0.3, DeskPattern::None};
    case DeskKind::LightGrey:
        return {{170, 172, 175}, 0.0, 0.3, DeskPattern::None};
    case DeskKind::Wood:
        return {{60, 100, 140}, 0.8, 1.2, DeskPattern::None};
    case DeskKind::CuttingMat:
        return {{70, 105, 45}, 0.0, 0.2, DeskPattern::CuttingMat};
    case DeskKind::Checked:
        return {{226, 228, 232}, 0.0, 0.15, DeskPattern::Checked};
    case DeskKind::Printed:
        return {{120, 135, 150}, 0.1, 0.4, DeskPattern::Printed};
    }
    return {kDarkDesk, 0.0, 0.3, DeskPattern::None};
}

cv::Vec3b paperOf(SceneDocument document) {
    switch (document) {
    case SceneDocument::A4:
    case SceneDocument::Letter:
        break;
    case SceneDocument::IdCard:
        return {236, 238, 240};
    case SceneDocument::Receipt:
        return {240, 241, 236};
    case SceneDocument::Passport:
        return {228, 224, 240};
    case SceneDocument::Slip:
        return {218, 238, 222};
    }
    return kPaper;
}

// Share of the picture a document of this kind covers: small documents are
// often seen small, pages often large.
std::pair<double, double> shareRange(SceneDocument document) {
    // make() takes the logarithm of both bounds, so neither may be 0.
    switch (document) {
    case SceneDocument::IdCard:
    case SceneDocument::Receipt:
        return {0.02, 0.3};
    case SceneDocument::Passport:
        return {0.04, 0.6};
    case SceneDocument::A4:
    case SceneDocument::Letter:
    case SceneDocument::Slip:
        break;
    }
    return {0.1, 0.85};
}

// Shoelace formula; the corners must go round the page, in either direction, as the sign is
// dropped. (0,0), (2,0), (2,1), (0,1) sum to 0 + 2 + 2 + 0 = 4, halved to an area of 2.
double quadArea(const PageCorners& q) {
    double a = 0;
    for (size_t i = 0; i < 4; ++i)
        a += q[i].x * q[(i + 1) % 4].y - q[i].y * q[(i + 1) % 4].x;
    return std::abs(a) / 2;
}

double visibleArea(const PageCorners& q, cv::Size frame) {
    const std::vector<cv::Point2f> visible = visiblePart(q, frame);
    // Fewer than three points enclose nothing: the page lies outside the picture or merely touches
    // it.
    return visible.size() < 3 ? 0 : cv::contourArea(visible);
}

// The margin is in pixels. Testing the corners is enough, since a convex page cannot reach further
// than they do.
bool inside(const PageCorners& q, cv::Size frame, double margin) {
    return std::all_of(q.begin(), q.end(), [&](cv::Point2d p) {
        return p.x >= margin && p.y >= margin && p.x <= frame.width - margin &&
               p.y <= frame.height - margin;
    });
}

class SceneMaker {
public:
    explicit SceneMaker(std::uint32_t seed) : rng_(seed) {}

    double uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng_);
    }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    // Uses up one draw whatever the answer, so the draws after it depend on the outcome only
    // through what the caller does with it.
    bool chance(double p) { return uniform(0, 1) < p; }

    DeskScene make(SceneDocument document, DeskKind deskKind, cv::Size frame, bool offPicture) {
        DeskScene scene;
        scene.desk = deskKind;
        scene.offPicture = offPicture;
        SceneSpec& setup = scene.setup;
        setup.frame = frame;
        // The scene carries a seed of its own, so it can be drawn later, alone and in any order,
        // with the same result.
        setup.seed = std::uint32_t(rng_());
        setup.document = document;
        const Desk desk = deskOf(deskKind);
        setup.deskColor = desk.colour;
        setup.deskTexture = uniform(desk.textureLow, desk.textureHigh);
        setup.deskPattern = desk.pattern;
        const cv::Vec3b paper = paperOf(document);
        // One tint for all three channels makes the paper lighter or darker and hardly changes its
        // hue: (236, 238, 240) with -6 becomes (230, 232, 234). saturate_cast stops at 0 and 255
        // where a plain cast would wrap.
        const int tint = pick(-6, 3);
        setup.paperColor = {cv::saturate_cast<uchar>(paper[0] + tint),
                            cv::saturate_cast<uchar>(paper[1] + tint),
                            cv::saturate_cast<uchar>(paper[2] + tint)};
        setup.unevenLight = uniform(0.0, 0.4);
        scene.noise = uniform(1.5, 5.0);
        scene.jpegQuality = pick(60, 92);

        // In pixels. 0.85 to 1.25 picture widths is a horizontal field of view of about 61 down to
        // 44 degrees.
        const double focal = frame.width * uniform(0.85, 1.25);
        // Up to about 11 degrees either way. Each lean has its own statement because the order in
        // which function arguments are evaluated is not fixed, and with draws inside the call a
        // seed could give other scenes on another compiler. aimY below is drawn ahead for the same
        // reason.
        const double leanY = uniform(-0.2, 0.2);
        const double leanX = uniform(-0.2, 0.2);
        const DeskCamera camera(frame, focal, leanX, leanY);
        const cv::Size2d mm = documentSizeMm(document);
        const double turn = uniform(-35, 35) * pi / 180;
        const auto [low, high] = shareRange(document);
        // Even on a logarithmic scale, so small pages are as frequent as large ones: for 0.02 to
        // 0.3, half the draws fall below 0.077, where a plain uniform draw would have half below
        // 0.16.
        double share =
            offPicture ? uniform(0.15, 0.45) : std::exp(uniform(std::log(low), std::log(high)));
        const double aimY = uniform(0.35, 0.65);
        cv::Point2d aim(frame.width * uniform(0.35, 0.65), frame.height * aimY);
        PageCorners corners;
        double depth = 1000;
        const double margin = 0.01 * frame.height;
        for (int attempt = 0;; ++attempt) {
            // Area falls with the square of the distance, so one trial at 1000 mm gives the depth:
            // a page covering four times the wanted share there goes to 2000 mm. With a leaning
            // desk this is close, not exact.
            const PageCorners unit = camera.project(mm, turn, aim, 1000);
            depth = 1000 * std::sqrt(quadArea(unit) / (share * frame.area()));
            corners = camera.project(mm, turn, aim, depth);
            // The attempt limit ends the loop even if the page never fits; the last corners are
            // then used.
            if (inside(corners, frame, margin) || attempt > 60)
                break;
            // Each failed attempt makes the page 7% smaller and moves its aim a tenth of the way
            // to the middle of the picture.
            share *= 0.93;
            aim = aim * 0.9 + cv::Point2d(frame.width, frame.height) * 0.05;
        }
        // Measured from the corners, since the depth meets the wanted share only nearly, and
        // before the page is slid over a border.
        scene.pageShare = quadArea(corners) / frame.area();
        if (offPicture) {
            // Slide the page over one border of the picture until a tenth to
            // a third of it lies beyond.
            const cv::Point2d outwards[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            const cv::Point2d d = outwards[pick(0, 3)];
            const double wanted = uniform(0.1, 0.33);
            double lo = 0, hi = frame.width;
            // Bisection: the further the slide, the larger the part beyond the border. Thirty
            // halvings narrow a picture's width to far less than a pixel, so it does not matter
            // that `corners` is left at the last middle tried.
            for (int i = 0; i < 30; ++i) {
                const double mid = (lo + hi) / 2;
                // Projected afresh and not just shifted, because on a leaning desk the nearer
                // corners move further than the distant ones. The page's area changes with it and
                // is taken again too.
                corners = camera.project(mm, turn, aim + d * mid, depth);
                const double beyond = 1 - visibleArea(corners, frame) / quadArea(corners);
                (beyond < wanted ? lo : hi) = mid;
            }
        }
        // The optional must hold a value before its corners can be written. A page over the border
        // gets fractions below 0 or above 1.
        setup.cornerFractions = PageCorners{};
        for (size_t i = 0; i < 4; ++i)
            (*setup.cornerFractions)[i] = {corners[i].x / frame.width, corners[i].y / frame.height};

        // The shorter of the two sides that meet at corner 0. Shadow and hand are scaled by it, so
        // they do not swamp a small document.
        const double minSide =
            std::min(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y),
                     std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y));
        if (chance(0.3))
            setup.shadow = shadowOver(corners, frame, minSide);
        // Draws inside braces are evaluated from left to right, so their order is fixed here. The
        // cap of 0.13 takes over on large pages: a side of 0.6 of the picture's height would give
        // 0.24 to 0.48.
        if (chance(0.15))
            setup.hand = SceneHand{pick(0, 3), uniform(0.3, 0.7),
                                   std::min(0.13, uniform(0.4, 0.8) * minSide / frame.height)};
        if (chance(0.15))
            setup.pen = ScenePen{pick(0, 3), uniform(0.2, 0.8), uniform(-50, 50)};
        if (chance(0.15)) {
            const size_t k = size_t(pick(0, 3));
            // A point on side k, clear of both corners; the modulo leads from corner 3 back to
            // corner 0.
            const cv::Point2d at =
                corners[k] + (corners[(k + 1) % 4] - corners[k]) * uniform(0.2, 0.8);
            setup.glare = SceneGlare{
                {at.x / frame.width, at.y / frame.height}, uniform(0.03, 0.1), uniform(0.3, 0.7)};
        }
        return scene;
    }

    // A shadow whose edge runs along one side of the page, a little inside
    // it, the side itself in the shade; or one across the whole page.
    SceneShadow shadowOver(const PageCorners& c, cv::Size frame, double minSide) {
        SceneShadow shadow;
        shadow.darkness = uniform(0.2, 0.5);
        shadow.softness = uniform(0.002, 0.02);
        cv::Point2d from, to, shaded;
        if (chance(0.6)) {
            const size_t k = size_t(pick(0, 3));
            const cv::Point2d a = c[k], b = c[(k + 1) % 4];
            const cv::Point2d centre = (c[0] + c[1] + c[2] + c[3]) * 0.25;
            // A normal to the side, made one pixel long and turned round if it points away from
            // the page's centre, so it works for either direction of the corners.
            cv::Point2d inwards(-(b - a).y, (b - a).x);
            inwards *= 1 / std::hypot(inwards.x, inwards.y);
            if (inwards.dot(centre - a) < 0)
                inwards = -inwards;
            const double depth = uniform(0.02, 0.08) * minSide;
            // Each end varies by itself, so the edge runs a little askew but stays inside the
            // page: at a depth of 20 pixels, the ends lie 12 to 28 pixels in.
            from = a + inwards * (depth + uniform(-0.4, 0.4) * depth);
            to = b + inwards * (depth + uniform(-0.4, 0.4) * depth);
            // One pixel outside the side, a point that has to be dark; the test below turns the
            // line to suit it.
            shaded = (a + b) * 0.5 - inwards;
        } else {
            const double angle = uniform(0, pi);
            const cv::Point2d d(std::cos(angle), std::sin(angle));
            const cv::Point2d centre = (c[0] + c[1] + c[2] + c[3]) * 0.25;
            from = centre - d * frame.width;
            to = centre + d * frame.width;
            shaded = centre + cv::Point2d(-d.y, d.x);
        }
        // SceneShadow darkens the left of from -> to.
        const cv::Point2d d = to - from;
        // The cross product tells on which side `shaded` lies. With y pointing down, a line from
        // (0,0) to (0,10) has (1,0) on its left, which gives 10 and stays; (-1,0) gives -10 and
        // swaps the ends.
        if ((shaded - from).x * d.y - (shaded - from).y * d.x < 0)
            std::swap(from, to);
        shadow.from = {from.x / frame.width, from.y / frame.height};
        shadow.to = {to.x / frame.width, to.y / frame.height};
        return shadow;
    }

private:
    std::mt19937 rng_;
};

} // namespace

DeskCamera::DeskCamera(cv::Size frame, double focal, double leanX, double leanY)
    : frame(frame), focal(focal) {
    const cv::Matx33d x(1, 0, 0, 0, std::cos(leanX), -std::sin(leanX), 0, std::sin(leanX),
                        std::cos(leanX));
    const cv::Matx33d y(std::cos(leanY), 0, std::sin(leanY), 0, 1, 0, -std::sin(leanY), 0,
                        std::cos(leanY));
    // Leans about x first, then about y. Rotations do not commute, so the other order would be
    // another desk.
    desk = y * x;
}

PageCorners DeskCamera::project(cv::Size2d mm, double turn, cv::Point2d aim, double depth) const {
    // The pixel taken back along its ray: in a picture 1000 wide with focal 1000, aim 600 at depth
    // 2000 gives x = 200 mm, which projects to 500 + 1000 * 200 / 2000 = 600 again.
    const cv::Point3d centre((aim.x - frame.width / 2.0) / focal * depth,
                             (aim.y - frame.height / 2.0) / focal * depth, depth);
    // Goes round the page, as quadArea() and the side loops expect; corners i and i + 1 share a
    // side.
    const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    PageCorners corners;
    for (size_t i = 0; i < 4; ++i) {
        const double x = signs[i][0] * mm.width / 2, y = signs[i][1] * mm.height / 2;
        const cv::Point3d onDesk(x * std::cos(turn) - y * std::sin(turn),
                                 x * std::sin(turn) + y * std::cos(turn), 0);
        const cv::Point3d p = desk * onDesk + centre;
        // Dividing by each corner's own z makes the perspective: on a leaning desk the far side
        // comes out shorter. The page must lie in front of the camera, with z above 0.
        corners[i] = {frame.width / 2.0 + focal * p.x / p.z,
                      frame.height / 2.0 + focal * p.y / p.z};
    }
    return corners;
}

// Indexed by the enum's value, so names and enum must keep the same order, and a new kind needs a
// name here.
const char* deskName(DeskKind desk) {
    static const char* const names[] = {"plain dark",        "plain light", "light grey",
                                        "wood grain",        "cutting mat", "checked cloth",
                                        "printed, cluttered"};
    return names[int(desk)];
}

const char* documentName(SceneDocument document) {
    static const char* const names[] = {"A4 page", "letter page", "ID card",
                                        "receipt", "passport",    "bank slip"};
    return names[int(document)];
}

std::vector<DeskScene> deskSceneSet(std::uint32_t seed, int pages, int emptyPerDesk,
                                    const std::vector<cv::Size>& frames) {
    SceneMaker maker(seed);
    std::vector<DeskScene> scenes;
    int index = 0;
    // The count runs on through both loops, so the empty desks continue the cycle of sizes.
    // `frames` must not be empty, as the modulo would divide by zero.
    const auto frame = [&] { return frames[size_t(index++) % frames.size()]; };
    for (int i = 0; i < pages; ++i) {
        // The document changes with each scene and the desk after every six: i = 8 is document 2
        // on desk 1. All 42 pairs are met once before the cycle repeats.
        const auto document = SceneDocument(i % documentKinds);
        const auto desk = DeskKind((i / documentKinds) % deskKinds);
        // Scenes 7, 19, 31 and so on run off the picture. They share document value 1, while their
        // desks step by two and reach all seven within 84 pages.
        scenes.push_back(maker.make(document, desk, frame(), i % 12 == 7));
    }
    for (int i = 0; i < emptyPerDesk * deskKinds; ++i) {
        DeskScene scene =
            maker.make(SceneDocument(i % documentKinds), DeskKind(i % deskKinds), frame(), false);
        // The document is taken away: it lies two pictures to the right.
        for (cv::Point2d& corner : *scene.setup.cornerFractions)
            corner.x += 2;
        // Hand and pen go with the page; shadow and glare stay as they were laid out for it.
        scene.setup.hand.reset();
        scene.setup.pen.reset();
        // pageShare still holds the share of the page taken away, so ask hasPage first.
        scene.hasPage = false;
        scenes.push_back(scene);
    }
    return scenes;
}

cv::Mat renderDeskScene(const DeskScene& scene) {
    cv::Mat bgr = renderScene(scene.setup).bgr;
    // Signed, as noise goes both ways. The sum is clipped to 8 bits: 250 + 9 gives 255 and does
    // not wrap to 3.
    cv::Mat noise(bgr.size(), CV_16SC3);
    cv::RNG(scene.setup.seed).fill(noise, cv::RNG::NORMAL, 0, scene.noise);
    cv::Mat noisy;
    cv::add(bgr, noise, noisy, cv::noArray(), CV_8UC3);

    JpegWriter writer;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    PixelBuffer decoded;
    // Borrows the pixels of `noisy`, which must stay alive while it is encoded.
    const ImageView view{noisy.data, noisy.cols, noisy.rows, noisy.step, PixelOrder::Bgr};
    // If either JPEG step fails, the picture comes back with its noise but without JPEG artefacts.
    if (!writer.encode(view, {scene.jpegQuality, 0, 0}, &data, &size) ||
        !JpegReader().decode(data, size, 0, 0, PixelOrder::Bgr, decoded))
        return noisy;
    // This Mat only points into `decoded`, which is gone on return, so the pixels are copied out.
    return cv::Mat(decoded.height, decoded.width, CV_8UC3, decoded.bytes.data(), decoded.stride)
        .clone();
}

PageQuad quadOf(const PageCorners& corners) {
    PageQuad quad;
    for (size_t i = 0; i < 4; ++i)
        quad[i] = cv::Point2f(corners[i]);
    return quad;
}

std::vector<cv::Point2f> visiblePart(const PageCorners& q, cv::Size frame) {
    std::vector<cv::Point2f> quad, visible;
    for (const cv::Point2d& p : q)
        quad.emplace_back(cv::Point2f(p));
    const float w = float(frame.width), h = float(frame.height);
    const std::vector<cv::Point2f> picture = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // The last argument makes a page wholly inside the picture count as an intersection. Both
    // polygons must be convex.
    cv::intersectConvexConvex(quad, picture, visible, true);
    return visible;
}

std::vector<cv::Point2f> visiblePage(const DeskScene& scene) {
    if (!scene.hasPage)
        return {};
    return visiblePart(pageCorners(scene.setup), scene.setup.frame);
}

} // namespace pixolancer
