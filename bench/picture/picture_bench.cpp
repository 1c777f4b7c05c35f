// The picture pipeline by hand: how often the automatic crop finds the page
// on the desk scene set, by class, and what page detection and the whole option
// chain cost on a 13-megapixel photograph, next to a bare JPEG encode of it.
#include "devices/document_scene.h"
#include "jpeg/jpeg_codec.h"
#include "picture/desk_scene_set.h"
#include "picture/page_detector.h"
#include "picture/page_overlap.h"
#include "picture/photo_chain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace pixolancer;

namespace {

// The limit itself counts as good: printTally tests with >= and measureCrop calls a page wrong
// only below it, so an overlap of exactly 0.95 passes in both places and the two must stay in
// step.
constexpr double goodOverlap = 0.95;

// Reads the steady clock, so a change of the system time during a run cannot distort a figure.
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Works on its own copy, since nth_element reorders the values. Needs at least one value; with an
// even count it gives the upper of the two middle ones, so four samples yield the third smallest.
double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Timing {
    double median;
    double fastest;
};

// Runs every task once per round, in turn, so that all of them meet the same
// load from whatever else runs on the machine.
std::vector<Timing> interleaved(int rounds, const std::vector<std::function<void()>>& tasks) {
    // One list of times per task, kept in the order of the tasks. The result has the same order,
    // and callers pick out a timing by the position of its task.
    std::vector<std::vector<double>> ms(tasks.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < tasks.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            tasks[i]();
            ms[i].push_back(msSince(start));
        }
    std::vector<Timing> timings;
    for (const std::vector<double>& m : ms)
        timings.push_back({median(m), *std::min_element(m.begin(), m.end())});
    return timings;
}

// The view points at the matrix's own pixels and copies nothing, so the matrix must outlive it.
// The pixels have to be 8-bit BGR; passing the step lets rows with padding through.
ImageView viewOf(const cv::Mat& bgr) {
    return {bgr.data, bgr.cols, bgr.rows, bgr.step, PixelOrder::Bgr};
}

// Results of one class of scenes. A scene with a page adds an overlap, 0 when the page was missed;
// a scene without one only raises the two counters.
struct Tally {
    std::vector<double> overlaps;
    int falsePages = 0; // on empty desks
    int empties = 0;
};

// Prints up to two lines, because a class such as a desk can hold scenes with a page and empty
// ones. Overlaps of 0, 0.94, 0.95 and 0.99 give n 4, found 50.0 %, median 0.9500 and worst 0.0000.
void printTally(const std::string& name, const Tally& t) {
    if (!t.overlaps.empty()) {
        std::vector<double> o = t.overlaps;
        // The sort serves the median and the worst value, which are read by position below.
        std::sort(o.begin(), o.end());
        const auto good =
            std::count_if(o.begin(), o.end(), [](double v) { return v >= goodOverlap; });
        std::printf("  %-22s %4zu  %6.1f %%  %.4f  %.4f\n", name.c_str(), o.size(),
                    100.0 * double(good) / double(o.size()), o[o.size() / 2], o.front());
    }
    if (t.empties)
        std::printf("  %-22s %4d  empty desks, page reported on %d\n", name.c_str(), t.empties,
                    t.falsePages);
}

// One scene of a set as the crop saw it.
struct SceneResult {
    std::uint32_t seed = 0;
    size_t index = 0;
    std::optional<PageQuad> quad;
    double overlap = 0;
};

// The scene sets of `seeds`: every document on every desk, or only the scenes
// numbered in `only` when it names any, looked at by `jobs` threads side by
// side, each with a detector of its own; `failures`, when given, is a folder
// that receives each scene gone wrong as a JPEG with the found outline.
void measureCrop(const char* failures, const std::vector<std::uint32_t>& seeds,
                 const std::vector<size_t>& only, int jobs) {
    std::vector<std::vector<DeskScene>> sets;
    std::vector<SceneResult> results;
    for (const std::uint32_t seed : seeds) {
        sets.push_back(deskSceneSet(seed, 210, 3, {{1600, 1200}, {2592, 1944}}));
        for (size_t i = 0; i < sets.back().size(); ++i)
            if (only.empty() || std::find(only.begin(), only.end(), i) != only.end())
                results.push_back({seed, i, {}, 0});
    }
    const auto sceneOf = [&](const SceneResult& r) -> const DeskScene& {
        return sets[size_t(std::find(seeds.begin(), seeds.end(), r.seed) - seeds.begin())]
                   [r.index];
    };
    const auto isWrong = [&](const SceneResult& r) {
        return sceneOf(r).hasPage ? r.overlap < goodOverlap : r.quad.has_value();
    };
    const auto sceneName = [&](const SceneResult& r) {
        return (seeds.size() > 1 ? "seed" + std::to_string(r.seed) + "_" : std::string()) +
               "scene" + std::to_string(r.index);
    };

    std::atomic<size_t> next{0};
    const auto work = [&] {
        PageDetector detector;
        JpegWriter writer;
        for (size_t k; (k = next++) < results.size();) {
            SceneResult& r = results[k];
            const DeskScene& scene = sceneOf(r);
            const cv::Mat picture = renderDeskScene(scene);
            r.quad = detector.find(picture);
            const std::vector<cv::Point2f> truth = visiblePage(scene);
            r.overlap =
                r.quad && scene.hasPage ? pageOverlap(*r.quad, truth, scene.setup.frame) : 0;
            if (!failures || !isWrong(r))
                continue;
            cv::Mat shown = picture.clone();
            std::vector<cv::Point> outline;
            for (const cv::Point2f& p : truth)
                outline.emplace_back(p);
            if (!outline.empty())
                cv::polylines(shown, outline, true, cv::Scalar(255, 0, 0), 2);
            if (r.quad) {
                outline.assign(r.quad->begin(), r.quad->end());
                cv::polylines(shown, outline, true, cv::Scalar(0, 0, 255), 2);
            }
            writer.writeFile(std::string(failures) + "/" + sceneName(r) + ".jpg", viewOf(shown),
                             {85});
        }
    };
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j)
        workers.emplace_back(work);
    work();
    for (std::thread& w : workers)
        w.join();

    std::map<std::string, Tally> byClass;
    double overlapSum = 0;
    int pages = 0;
    for (const SceneResult& r : results) {
        const DeskScene& scene = sceneOf(r);
        const SceneSpec& s = scene.setup;
        std::vector<std::string> classes = {"all", std::string("desk: ") + deskName(scene.desk)};
        if (scene.hasPage) {
            overlapSum += r.overlap;
            ++pages;
            classes.push_back(std::string("document: ") + documentName(s.document));
            classes.push_back(scene.pageShare < 0.05  ? "share: under 5 %"
                              : scene.pageShare < 0.2 ? "share: 5 to 20 %"
                                                      : "share: over 20 %");
            if (s.shadow)
                classes.push_back("with: shadow");
            if (s.hand)
                classes.push_back("with: hand");
            if (s.pen)
                classes.push_back("with: pen");
            if (s.glare)
                classes.push_back("with: glare");
            if (scene.offPicture)
                classes.push_back("with: off the picture");
        }
        classes.push_back(s.frame.width > 2000 ? "frame: 2592x1944" : "frame: 1600x1200");
        for (const std::string& c : classes) {
            Tally& t = byClass[c];
            if (scene.hasPage) {
                t.overlaps.push_back(r.overlap);
            } else {
                ++t.empties;
                t.falsePages += r.quad.has_value();
            }
        }
        if (!isWrong(r))
            continue;
        std::printf("  %s%s %3zu: %s on %s, share %.3f%s%s%s%s%s: %s %.3f\n",
                    seeds.size() > 1 ? ("seed " + std::to_string(r.seed) + " ").c_str() : "",
                    "scene", r.index, scene.hasPage ? documentName(s.document) : "nothing",
                    deskName(scene.desk), scene.pageShare, s.shadow ? ", shadow" : "",
                    s.hand ? ", hand" : "", s.pen ? ", pen" : "", s.glare ? ", glare" : "",
                    scene.offPicture ? ", off the picture" : "",
                    r.quad ? "overlap" : "no page found", r.overlap);
    }
    std::printf("automatic crop on %zu scenes of %zu seed(s); a page counts as found with "
                "overlap >= %.2f\n"
                "  %-22s %4s  %8s  %6s  %6s\n",
                results.size(), seeds.size(), goodOverlap, "class", "n", "found", "median",
                "worst");
    for (const auto& [name, tally] : byClass)
        printTally(name, tally);
    std::printf("  mean overlap over the %d scenes with a page: %.4f\n", pages, overlapSum / pages);
}

void measureCost() {
    SceneSpec setup;
    setup.frame = {4208, 3120};
    setup.angleDegrees = 12;
    setup.tiltY = 0.06;
    setup.pageHeight = 0.85;
    setup.shadow = SceneShadow{};
    const cv::Mat frame = renderScene(setup).bgr;
    // The same desk with the page taken away: the detector looks twice.
    setup.cornerFractions = PageCorners{{{1.6, 0.1}, {2.2, 0.1}, {2.2, 0.9}, {1.6, 0.9}}};
    // The corner fractions start at 1.6 of the width, beyond the right edge at 1, so the page lies
    // wholly outside the picture while desk, angle and light stay as they were.
    const cv::Mat emptyDesk = renderScene(setup).bgr;
    // A smaller page on a checked cloth, whose checks bring many candidate
    // outlines to judge.
    SceneSpec cloth;
    // Same size as the first frame, so that all detection times can be set against the one encode
    // time.
    cloth.frame = setup.frame;
    cloth.angleDegrees = 12;
    cloth.pageHeight = 0.5;
    cloth.deskColor = {226, 228, 232};
    cloth.deskPattern = DeskPattern::Checked;
    const cv::Mat onCloth = renderScene(cloth).bgr;
    // A large page on a cloth whose checks are only a few working pixels
    // wide: the page is looked for again at twice the detail.
    SceneSpec fineCloth = cloth;
    fineCloth.pageHeight = 0.8;
    fineCloth.deskTexture = 0.1;
    fineCloth.unevenLight = 0.2;
    fineCloth.seed = 3;
    const cv::Mat onFineCloth = renderScene(fineCloth).bgr;

    PageDetector detector;
    JpegWriter writer;
    // encode needs somewhere to put its result; only its time matters here and nothing reads the
    // data.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const JpegWriteOptions jpeg{40, 209, 209};

    PictureOptions compressed;
    compressed.cutType = CutType::Automatic;
    compressed.removeBackground = true;
    compressed.removeBlackEdge = true;
    compressed.rotateSteps = 1;
    compressed.quality = 40;
    compressed.compressed = true;
    // Copied after all other options are set, so the two chains differ in nothing but the
    // compressed flag.
    PictureOptions fullSize = compressed;
    fullSize.compressed = false;
    cv::Mat photo;
    // Builds one task for interleaved. The inner lambda copies encode, a parameter gone once chain
    // returns, but refers to the options, the frame and the photo, which therefore have to live
    // until the timing is over.
    const auto chain = [&](const PictureOptions& options, bool encode) {
        return [&, encode] {
            processPhoto(frame, options, photo);
            if (encode)
                writer.encode(viewOf(photo), jpeg, &data, &size);
        };
    };
    // The order matters: the bare encode comes first as the reference, and the eight tasks after
    // it match the names below one for one.
    const std::vector<Timing> ms = interleaved(
        9, {[&] { writer.encode(viewOf(frame), jpeg, &data, &size); },
            [&] { (void)detector.find(frame); }, [&] { (void)detector.find(emptyDesk); },
            [&] { (void)detector.find(onCloth); }, [&] { (void)detector.find(onFineCloth); },
            chain(compressed, false), chain(compressed, true), chain(fullSize, false),
            chain(fullSize, true)});

    const Timing encode = ms[0];
    std::printf("4208x3120 frame, 9 interleaved rounds, %d OpenCV threads; median (fastest)\n"
                "  %-40s %7.1f ms (%5.1f)\n",
                cv::getNumThreads(), "bare JPEG encode at quality 40", encode.median,
                encode.fastest);
    const char* names[] = {"page detection",
                           "page detection, empty desk",
                           "page detection, checked cloth",
                           "page detection, finely checked cloth",
                           "all options, compressed",
                           "all options, compressed, then encoded",
                           "all options, full size",
                           "all options, full size, then encoded"};
    // Name i belongs to timing i + 1, since timing 0 is the encode. Medians are divided by the
    // median and fastest by fastest: 120 ms against an encode of 60 ms prints 2.00. A new task
    // needs a name and a higher bound here.
    for (int i = 0; i < 8; ++i)
        std::printf("  %-40s %7.1f ms (%5.1f)  %.2f x encode (%.2f)\n", names[i], ms[i + 1].median,
                    ms[i + 1].fastest, ms[i + 1].median / encode.median,
                    ms[i + 1].fastest / encode.fastest);
}

// Times the live picture with default options and with all of them on the same small frame, to be
// read against the 33.3 ms between frames at 30 fps.
void measurePreview() {
    SceneSpec setup;
    setup.frame = {600, 500};
    setup.angleDegrees = -14;
    setup.deskColor = kLightDesk;
    setup.shadow = SceneShadow{};
    const cv::Mat frame = renderScene(setup).bgr;
    PictureOptions all;
    all.cutType = CutType::Automatic;
    all.removeBackground = true;
    all.removeBlackEdge = true;
    all.rotateSteps = 1;
    PictureOptions plain;
    cv::Mat shown;
    const std::vector<Timing> ms =
        interleaved(31, {[&] { processPreviewFrame(frame, plain, shown); },
                         [&] { processPreviewFrame(frame, all, shown); }});
    std::printf("live picture, 600x500: no options %.2f ms (%.2f), all options %.2f ms (%.2f); "
                "a frame every %.1f ms at 30 fps\n",
                ms[0].median, ms[0].fastest, ms[1].median, ms[1].fastest, 1000.0 / 30);
}

} // namespace

// Arguments: the number of threads OpenCV may use; "crop" or "cost" for one
// part only; "--failures FOLDER" to keep the scenes the crop got wrong;
// "--seed N", once or more, for other scene sets than the one all figures are
// given for, or "--seeds FIRST LAST" for a run of them; "--scene N", once or
// more, to look at those scenes of each set alone; "--jobs N" to look at N
// scenes side by side (the crop's figures do not depend on it).
int main(int argc, char** argv) {
    const char* failures = nullptr;
    std::vector<std::uint32_t> seeds;
    std::vector<size_t> scenes;
    std::string only;
    int jobs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--failures" && i + 1 < argc)
            failures = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            seeds.push_back(std::uint32_t(std::strtoul(argv[++i], nullptr, 10)));
        else if (a == "--seeds" && i + 2 < argc) {
            const auto first = std::uint32_t(std::strtoul(argv[++i], nullptr, 10));
            const auto last = std::uint32_t(std::strtoul(argv[++i], nullptr, 10));
            for (std::uint32_t seed = first; seed <= last; ++seed)
                seeds.push_back(seed);
        } else if (a == "--scene" && i + 1 < argc)
            scenes.push_back(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "crop" || a == "cost")
            only = a;
        else
            cv::setNumThreads(std::atoi(argv[i]));
    }
    if (seeds.empty())
        seeds.push_back(20261216);
    if (only != "cost")
        measureCrop(failures, seeds, scenes, jobs);
    if (only != "crop") {
        measurePreview();
        measureCost();
    }
    return 0;
}
