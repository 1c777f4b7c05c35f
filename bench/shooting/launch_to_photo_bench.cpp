// What a calling program waits for when it starts the station for one
// photograph: launch -> ready -> photograph on disk -> process ended, for the
// virtual camera (the station itself, triggered through SET.ini as soon as it
// has written PHOTO=0) and for a replayed 13 MP MJPEG camera (a station
// stand-in on the capture library, which opens the camera behind a box and
// photographs as soon as it is open; the V4L2 replay cannot reach into the
// station's own process). Each round also runs, in a process of its own, the
// references the goal is stated in: the camera's own start-up (start to its
// first full-size frame) and a warm shot; and, as the first photograph of a
// process against a warm one, two shots once the opened camera has settled,
// with the page faults (fresh memory, ~11 us a page here) each took. Goal: the whole at most
// start-up + 1.5 x warm shot; the first shot at most 1.3 x the warm one. The
// floor beside it is what no program on these libraries escapes: the same
// executable launched and ended at once, its libraries loaded and nothing
// else (`ombralens --version`; the stand-in's own executable with --floor).
// Usage: launch_to_photo_bench [rounds=5]
#include "bench/measurement.h"
#include "bench/photo_arrival.h"
#include "devices/document_scene.h"
#include "devices/v4l2/v4l2_device_list.h"
#include "devices/virtual/virtual_camera_list.h"
#include "session/session.h"
#include "settings/profile.h"
#include "tests/support/station_home.h"
#include "v4l2/document_camera.h"
#include "v4l2/test_frames.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;
using bench::Clock;

namespace {

const pixolancer::Resolution kFull{4208, 3120};
constexpr int kQuality = 40;
constexpr int kRecordedFrames = 3;
const char* const kFramesFile = "frames.bin";
// Fewer fresh pages than this in 300 ms: the process has settled.
constexpr long kSettledFaults = 64;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// --- The replayed camera ------------------------------------------------------

// Frames of a page as a 13 MP document camera sends them, stored once per run
// so that each process reads rather than renders them.
bool recordFrames(const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < kRecordedFrames; ++i) {
        pixolancer::SceneSpec setup;
        setup.frame = {kFull.width, kFull.height};
        setup.angleDegrees = 2.0 + 0.1 * i;
        setup.seed = std::uint32_t(i + 1);
        const auto frame = ombra_test::withoutHuffmanTables(
            ombra_test::encodeMjpeg(pixolancer::renderScene(setup).bgr, 85));
        const quint32 size = quint32(frame.size());
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    }
    return true;
}

std::unique_ptr<ombra_test::ReplayedVideoNodes> replayedCamera(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray all = in.readAll();
    ombra_test::ReplayedNode node = ombra_test::documentCamera();
    for (qsizetype at = 0; at + 4 <= all.size();) {
        quint32 size = 0;
        std::memcpy(&size, all.constData() + at, sizeof size);
        at += 4;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(all.constData() + at);
        node.events.push_back(
            {std::vector<std::uint8_t>(bytes, bytes + size), 0, ombra_test::Unplug::None});
        at += size;
    }
    node.repeatEvents = true;
    node.frameInterval = std::chrono::microseconds(1'000'000 / 15);
    return std::make_unique<ombra_test::ReplayedVideoNodes>(
        std::vector<ombra_test::ReplayedNode>{node});
}

// The camera of `kind` ("virtual" or "v4l2"), as the session lists it.
pixolancer::Session::DeviceSource
cameraSource(const QString& kind, const QString& frames,
             std::unique_ptr<ombra_test::ReplayedVideoNodes>& nodes) {
    if (kind == "virtual")
        return [] { return pixolancer::virtualCameras("preview"); };
    nodes = replayedCamera(frames);
    return [&nodes] { return pixolancer::enumerateV4l2Devices(*nodes); };
}

// --- Child processes ----------------------------------------------------------

void setOptions(pixolancer::Session& session) {
    session.options().change([](pixolancer::PictureOptions& o) {
        o.quality = kQuality;
        o.dpiX = o.dpiY = 209;
    });
}

// The references: prints "startup warm first second firstFaults secondFaults".
int references(const QString& kind, const QString& frames, const QString& folder) {
    std::unique_ptr<ombra_test::ReplayedVideoNodes> nodes;
    const auto source = cameraSource(kind, frames, nodes);
    double startup = 0;
    {
        auto cameras = source();
        pixolancer::CaptureDevice& camera = *cameras.front();
        cv::Mat frame;
        const auto start = Clock::now();
        if (!camera.start(kFull, {585, 506}, nullptr))
            return 1;
        while (!camera.grabFullFrame(frame, 100ms) && msBetween(start, Clock::now()) < 20000) {
        }
        startup = msBetween(start, Clock::now());
        camera.stop();
    }
    pixolancer::Session session(source);
    setOptions(session);
    if (session.deviceCount() < 1 || !session.open(0, kFull, nullptr, false))
        return 1;
    // The first shot comes once the process has settled: the camera started
    // and the buffers made (no more fresh memory touched for a while), as
    // when a clerk takes the first photograph of the day.
    for (long before = -1, now = minorFaults(); now - before > kSettledFaults;
         before = now, now = minorFaults()) {
        std::this_thread::sleep_for(300ms);
    }
    double shots[3];
    long faults[3];
    for (int i = 0; i < 3; ++i) {
        const long before = minorFaults();
        const auto start = Clock::now();
        if (!session.captureFromPreview(QDir(folder).filePath("reference.jpg").toStdString()))
            return 1;
        shots[i] = msBetween(start, Clock::now());
        faults[i] = minorFaults() - before;
        std::this_thread::sleep_for(150ms);
    }
    session.close();
    std::printf("%f %f %f %f %ld %ld\n", startup, shots[2], shots[0], shots[1], faults[0],
                faults[1]);
    return 0;
}

// The station stand-in: opens the camera behind a box, photographs as soon as
// it is open. Prints the nanosecond clock at "seam ready", ready and photo.
int standIn(int argc, char** argv, const QString& frames, const QString& photo) {
    std::unique_ptr<ombra_test::ReplayedVideoNodes> nodes;
    const auto source = cameraSource("v4l2", frames, nodes);
    const auto seamReady = Clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget box;
    box.resize(585, 506);
    box.show();
    pixolancer::Session session(source);
    setOptions(session);
    if (session.deviceCount() < 1 || !session.open(0, kFull, &box, false))
        return 1;
    const auto ready = Clock::now();
    if (!session.captureFromPreview(photo.toStdString()))
        return 1;
    const auto photographed = Clock::now();
    session.close();
    std::printf("%lld %lld %lld\n", (long long)seamReady.time_since_epoch().count(),
                (long long)ready.time_since_epoch().count(),
                (long long)photographed.time_since_epoch().count());
    return 0;
}

// --- The caller's side --------------------------------------------------------

struct Steps {
    double ready = 0; // launch to ready
    double photo = 0; // ready to the photograph on disk
    double ended = 0; // photograph to the process ended
    double seam = 0;  // of launch to ready: the replay loading its frames
    double floor = 0; // the same executable launched and ended at once
    double total() const { return ready + photo + ended; }
};

struct References {
    double startup = 0, warm = 0, first = 0, second = 0;
    long firstFaults = 0, secondFaults = 0;
};

bool runReferences(const QString& kind, const QString& frames, References* r) {
    QTemporaryDir scratch;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--references", kind, frames, scratch.path()});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return false;
    return std::sscanf(process.readAllStandardOutput().constData(), "%lf %lf %lf %lf %ld %ld",
                       &r->startup, &r->warm, &r->first, &r->second, &r->firstFaults,
                       &r->secondFaults) == 6;
}

// Launch to exit of `program` with `arguments`, which end it at once.
bool floorRun(const QString& program, const QStringList& arguments, double* ms) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto launched = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    *ms = msBetween(launched, Clock::now());
    return true;
}

// The station with its virtual camera, triggered as soon as it is ready.
bool stationRun(Steps* steps) {
    QTemporaryDir home;
    const QString documents = home.filePath("Documents");
    const QString images = documents + "/Image";
    const QString setIni = documents + "/SET.ini";
    QDir().mkpath(images);
    profile::writeString(setIni, "SET", "Quality", QString::number(kQuality));
    bench::PhotoArrival photos(images);

    QProcess process;
    process.setProcessEnvironment(stationEnvironment(home.path()));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto launched = Clock::now();
    process.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=preview"});
    while (profile::readString(setIni, "SET", "PHOTO", "NULL") != "0") {
        if (msBetween(launched, Clock::now()) > 60000 || process.state() == QProcess::NotRunning)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    const auto ready = Clock::now();
    profile::writeString(setIni, "SET", "PHOTO", "1");
    Clock::time_point photographed;
    const bool arrived = photos.wait(Clock::now() + 30s, &photographed);
    process.waitForFinished(60000);
    const auto ended = Clock::now();
    if (!arrived)
        return false;
    *steps = {msBetween(launched, ready), msBetween(ready, photographed),
              msBetween(photographed, ended), 0};
    return floorRun(OMBRALENS_EXECUTABLE, {"--version"}, &steps->floor);
}

// The stand-in with the replayed camera.
bool standInRun(const QString& frames, Steps* steps) {
    QTemporaryDir scratch;
    const QString photo = scratch.filePath("photo.jpg");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto launched = Clock::now();
    process.start(QCoreApplication::applicationFilePath(), {"--stand-in", frames, photo});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return false;
    const auto ended = Clock::now();
    long long seam = 0, ready = 0, photographed = 0;
    if (std::sscanf(process.readAllStandardOutput().constData(), "%lld %lld %lld", &seam, &ready,
                    &photographed) != 3 ||
        !QFile::exists(photo))
        return false;
    const auto at = [](long long ns) { return Clock::time_point(Clock::duration(ns)); };
    *steps = {msBetween(launched, at(ready)), msBetween(at(ready), at(photographed)),
              msBetween(at(photographed), ended), msBetween(launched, at(seam))};
    return floorRun(QCoreApplication::applicationFilePath(), {"--floor"}, &steps->floor);
}

void summary(const char* camera, const std::vector<Steps>& runs,
             const std::vector<References>& references) {
    std::vector<double> ready, photo, ended, seam, floor, total, startup, warm, first, second,
        faults1, faults2;
    for (const Steps& s : runs) {
        ready.push_back(s.ready);
        photo.push_back(s.photo);
        ended.push_back(s.ended);
        seam.push_back(s.seam);
        floor.push_back(s.floor);
        total.push_back(s.total() - s.seam);
    }
    for (const References& r : references) {
        startup.push_back(r.startup);
        warm.push_back(r.warm);
        first.push_back(r.first);
        second.push_back(r.second);
        faults1.push_back(double(r.firstFaults));
        faults2.push_back(double(r.secondFaults));
    }
    using bench::median;
    const double budget = median(startup) + 1.5 * median(warm);
    std::printf("\n%s, medians of %zu rounds:\n", camera, runs.size());
    std::printf("  launch -> ready:              %7.1f ms", median(ready));
    if (median(seam) > 0)
        std::printf(" (of which the replay loading its frames %.1f ms)", median(seam));
    std::printf("\n  ready -> photograph on disk:  %7.1f ms\n", median(photo));
    std::printf("  photograph -> process ended: %7.1f ms\n", median(ended));
    std::printf("  whole (without the replay's loading): %7.1f ms\n", median(total));
    std::printf("  camera's own start-up %.1f ms, warm shot %.1f ms: budget %.1f ms, ratio "
                "whole / budget %.2f (goal <= 1)\n",
                median(startup), median(warm), budget, median(total) / budget);
    std::printf("  floor (the executable launched and ended at once) %.1f ms: the station's "
                "own part above camera and shot %.1f ms, of which above the floor %.1f ms "
                "(the goal leaves %.1f ms)\n",
                median(floor), median(total) - median(startup) - median(warm),
                median(total) - median(startup) - median(warm) - median(floor), 0.5 * median(warm));
    std::printf("  first shot of a process %.1f ms (%.0f page faults), second %.1f ms (%.0f): "
                "ratio %.2f (goal <= 1.3)\n",
                median(first), median(faults1), median(second), median(faults2),
                median(first) / median(second));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--references") {
        QCoreApplication app(argc, argv);
        return references(argv[2], argv[3], argv[4]);
    }
    if (argc == 2 && QByteArray(argv[1]) == "--floor")
        return 0;
    if (argc == 4 && QByteArray(argv[1]) == "--stand-in")
        return standIn(argc, argv, argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString frames = work.filePath(kFramesFile);
    if (!recordFrames(frames)) {
        std::fprintf(stderr, "could not record the replayed frames\n");
        return 1;
    }

    // Rounds of: each camera's references, then its run, so that all see the
    // same load on a shared machine.
    std::vector<Steps> virtualRuns, v4l2Runs;
    std::vector<References> virtualRefs, v4l2Refs;
    for (int i = 0; i < rounds; ++i) {
        References vr, lr;
        Steps vs, ls;
        if (!runReferences("virtual", frames, &vr) || !stationRun(&vs) ||
            !runReferences("v4l2", frames, &lr) || !standInRun(frames, &ls)) {
            std::fprintf(stderr, "round %d failed\n", i + 1);
            return 1;
        }
        std::printf("round %d: virtual %.0f + %.0f + %.0f ms (start-up %.0f, warm %.0f, first "
                    "%.0f); v4l2 %.0f + %.0f + %.0f ms (start-up %.0f, warm %.0f, first %.0f)\n",
                    i + 1, vs.ready, vs.photo, vs.ended, vr.startup, vr.warm, vr.first,
                    ls.ready - ls.seam, ls.photo, ls.ended, lr.startup, lr.warm, lr.first);
        std::fflush(stdout);
        virtualRuns.push_back(vs);
        virtualRefs.push_back(vr);
        v4l2Runs.push_back(ls);
        v4l2Refs.push_back(lr);
    }
    summary("virtual camera, the station itself", virtualRuns, virtualRefs);
    summary("replayed 13 MP MJPEG camera, station stand-in", v4l2Runs, v4l2Refs);
    return 0;
}
