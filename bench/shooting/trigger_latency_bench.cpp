// Remote-trigger latency as the calling program sees it: the time from its
// write of PHOTO=1 into SET.ini to the photograph's file appearing in the
// photo folder, over a number of triggers (one station run each), next to
// references measured in the same run: the capture alone (the library's
// CaptureFromPreview of the same virtual camera at the same resolution, in a
// process of its own, so that it is the process's first capture as the
// triggered one is; its second capture is shown too) and the poll period.
// Usage: trigger_latency_bench [triggers=20]
#include "bench/photo_arrival.h"
#include "settings/profile.h"
#include "tests/support/station_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pixolancer.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPollPeriodMs = 100;
constexpr int kQuality = 40;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The station opens the resolution with the greatest height, the first of equals.
bool openAsTheStationDoes(int* width, int* height) {
    const int count = GetResolutionCount(0);
    int best = -1, bestWidth = 0, bestHeight = 0;
    for (int i = 0; i < count; ++i) {
        int width = 0, height = 0;
        if (GetResolution(i, &width, &height) == 0 && height > bestHeight) {
            best = i;
            bestWidth = width;
            bestHeight = height;
        }
    }
    *width = bestWidth;
    *height = bestHeight;
    return best >= 0 && OpenDevice(0, bestWidth, bestHeight, nullptr, 1) == 0;
}

// CaptureFromPreview alone, twice, in this process: the first and the
// second capture of the session, in milliseconds.
bool captureAlone(const QString& folder, double* first, double* second, int* width, int* height) {
    qputenv("PIXOLANCER_VIRTUAL_CAMERAS", "preview");
    if (GetDeviceCount() < 1 || !openAsTheStationDoes(width, height))
        return false;
    SetDPI(209, 209);
    SetJpgQuality(kQuality);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // as the station is given
    for (double* ms : {first, second}) {
        const QByteArray path = QDir(folder).filePath("alone.jpg").toLocal8Bit();
        const auto start = Clock::now();
        if (CaptureFromPreview(path.constData(), 0) != 0)
            return false;
        *ms = millisecondsBetween(start, Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    CloseDevice();
    return true;
}

// Runs captureAlone in a fresh process of this program.
bool captureAloneInOwnProcess(double* first, double* second, int* width, int* height) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {"--capture-alone"});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    return std::sscanf(process.readAllStandardOutput().constData(), "%lf %lf %d %d", first, second,
                       width, height) == 4;
}

// One station run: start, wait for PHOTO=0 and a settled camera, pull the
// trigger, time the photograph's arrival. Negative on failure.
double oneTrigger(const QString& station) {
    QTemporaryDir home;
    const QString documents = home.filePath("Documents");
    const QString images = documents + "/Image";
    const QString setIni = documents + "/SET.ini";
    QDir().mkpath(images);

    QProcess process;
    process.setProcessEnvironment(stationEnvironment(home.path()));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(station, {"--virtual-camera=preview"});
    if (!process.waitForStarted())
        return -1;

    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (profile::readString(setIni, "SET", "PHOTO", "NULL") != "0") {
        if (Clock::now() > deadline || process.state() != QProcess::Running)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // as for the capture alone

    bench::PhotoArrival photos(images);
    const auto written = Clock::now();
    profile::writeString(setIni, "SET", "PHOTO", "1");
    Clock::time_point seen;
    const bool arrived = photos.wait(Clock::now() + std::chrono::seconds(30), &seen);
    process.waitForFinished(60000);
    return arrived ? millisecondsBetween(written, seen) : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--capture-alone") {
        QTemporaryDir scratch;
        double first = 0, second = 0;
        int width = 0, height = 0;
        if (!captureAlone(scratch.path(), &first, &second, &width, &height))
            return 1;
        std::printf("%f %f %d %d\n", first, second, width, height);
        return 0;
    }
    const int triggers = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    // Rounds of: the capture alone, then one triggered station run, so that
    // both see the same load on a shared machine.
    std::vector<double> latencies, firstCaptures, secondCaptures;
    for (int i = 0; i < triggers; ++i) {
        double first = 0, second = 0;
        int width = 0, height = 0;
        if (!captureAloneInOwnProcess(&first, &second, &width, &height)) {
            std::fprintf(stderr, "capture alone failed\n");
            return 1;
        }
        if (i == 0)
            std::printf("camera: virtual preview, %d x %d, quality %d\n", width, height, kQuality);
        const double ms = oneTrigger(OMBRALENS_EXECUTABLE);
        if (ms < 0) {
            std::fprintf(stderr, "trigger %d: no photograph\n", i + 1);
            return 1;
        }
        std::printf("round %2d: triggered %.1f ms, capture alone %.1f ms (then %.1f ms)\n", i + 1,
                    ms, first, second);
        std::fflush(stdout);
        latencies.push_back(ms);
        firstCaptures.push_back(first);
        secondCaptures.push_back(second);
    }

    const double triggered = median(latencies);
    const double alone = median(firstCaptures);
    std::printf("\nwrite of PHOTO=1 to photograph, median of %d: %.1f ms\n", triggers, triggered);
    std::printf("capture alone, first of its process, median:  %.1f ms\n", alone);
    std::printf("capture alone, second of its process, median: %.1f ms\n", median(secondCaptures));
    std::printf("poll period:                                  %.1f ms\n", kPollPeriodMs);
    std::printf("trigger overhead (median - capture):          %.1f ms (goal < 20 ms)\n",
                triggered - alone);
    return 0;
}
