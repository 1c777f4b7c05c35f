// How long the GUI thread waits while still shots are taken: the event loop
// runs a mouse moving over the preview (PicBoxMouseMove every 4 ms) and asks
// for a 4208 x 3120 still shot now and then (automatic crop, background
// removal, quality 40). Its longest stall and its longest library call during
// a shot are set against the same loop's in a quiet spell of the same length
// right after, and against a shot's own duration, which
// is what a shot holding the library's lock throughout would cost the loop.
// Goal: no stall over 20 ms. Usage: still_shot_stall_bench [rounds=10]
#include "bench/measurement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <pixolancer.h>
#include <vector>

namespace {

constexpr int kMoveEveryMs = 4;
constexpr int kLongestSpellMs = 20000;
const int kWidth = 4208;
const int kHeight = 3120;

std::atomic<int> g_reported{0};

int onStillPhoto(const char*) {
    ++g_reported;
    return 0;
}

// The loop's worst over one spell.
struct Spell {
    double longestGapMs = 0;  // between two timer ticks: the loop stalled
    double longestCallMs = 0; // a library call made from the loop
};

// Runs the loop with the mouse moving: with `shoot`, asks for a shot and runs
// until it is reported (its time into *shotMs, -1 when it never is); else
// for *shotMs.
Spell runSpell(QWidget& box, bool shoot, const QByteArray& path, double* shotMs) {
    Spell spell;
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    int step = 0;
    QTimer mouse;
    mouse.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mouse, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        spell.longestGapMs = std::max(spell.longestGapMs, now - last - kMoveEveryMs);
        ++step;
        const int x = 50 + step % (box.width() - 100);
        const bench::Clock::time_point start = bench::Clock::now();
        PicBoxMouseMove(x, box.height() / 2);
        spell.longestCallMs = std::max(spell.longestCallMs, bench::millisecondsSince(start));
        last = double(clock.nsecsElapsed()) / 1e6;
    });
    const int reportedBefore = g_reported;
    bench::Clock::time_point asked;
    if (shoot) {
        asked = bench::Clock::now();
        CaptureFromStill(path.constData(), 0);
        spell.longestCallMs = bench::millisecondsSince(asked);
    }
    last = double(clock.nsecsElapsed()) / 1e6;
    mouse.start(kMoveEveryMs);
    const double length = shoot ? kLongestSpellMs : *shotMs;
    bool seen = false;
    while (!seen && clock.elapsed() < length) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        seen = shoot && g_reported > reportedBefore;
    }
    mouse.stop();
    if (shoot)
        *shotMs = seen ? bench::millisecondsSince(asked) : -1;
    return spell;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    qputenv("PIXOLANCER_VIRTUAL_CAMERAS", "still");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget box;
    box.resize(585, 506);
    box.show();

    if (GetDeviceCount() < 1 || IsStillPinDevice(0) != 0) {
        std::fprintf(stderr, "no virtual still camera\n");
        return 1;
    }
    SetStillPhotoCallBack(onStillPhoto);
    SetCutType(1);
    SetDelBgColor(1);
    SetJpgQuality(40);
    SetDPI(209, 209);
    if (OpenDeviceEx(0, kWidth, kHeight, &box, 1) != 0) {
        std::fprintf(stderr, "the camera did not open at %d x %d\n", kWidth, kHeight);
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    const QByteArray path = (qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR")) +
                            "/still_shot_stall_bench.jpg";
    std::vector<double> quietGaps, shotGaps, shotCalls, shotTimes;
    double worstQuietGap = 0, worstShotGap = 0, worstShotCall = 0;
    for (int i = 0; i < rounds; ++i) {
        double shotMs = 0;
        const Spell shot = runSpell(box, true, path, &shotMs);
        if (shotMs < 0) {
            std::fprintf(stderr, "round %d: the shot was not reported\n", i + 1);
            return 1;
        }
        const Spell quiet = runSpell(box, false, path, &shotMs);
        std::printf("round %2d: quiet stall %5.1f ms | shot %6.1f ms, stall %5.1f ms, longest "
                    "call %5.2f ms\n",
                    i + 1, quiet.longestGapMs, shotMs, shot.longestGapMs, shot.longestCallMs);
        quietGaps.push_back(quiet.longestGapMs);
        shotGaps.push_back(shot.longestGapMs);
        shotCalls.push_back(shot.longestCallMs);
        shotTimes.push_back(shotMs);
        worstQuietGap = std::max(worstQuietGap, quiet.longestGapMs);
        worstShotGap = std::max(worstShotGap, shot.longestGapMs);
        worstShotCall = std::max(worstShotCall, shot.longestCallMs);
    }
    CloseDevice();
    std::remove(path.constData());

    const double shot = bench::median(shotTimes);
    std::printf("\nstill shot, ask to report (median):            %6.1f ms\n", shot);
    std::printf("event loop's longest stall, quiet (median/worst): %5.1f / %5.1f ms\n",
                bench::median(quietGaps), worstQuietGap);
    std::printf("event loop's longest stall, shots (median/worst): %5.1f / %5.1f ms\n",
                bench::median(shotGaps), worstShotGap);
    std::printf("longest library call on the GUI thread during shots (worst): %.2f ms\n",
                worstShotCall);
    std::printf("ratio stall during shots / quiet (medians): %.2f\n",
                bench::median(shotGaps) / std::max(0.1, bench::median(quietGaps)));
    std::printf("ratio worst stall during shots / shot duration: %.3f\n", worstShotGap / shot);
    std::printf("goal, no wait on the library over 20 ms: %s\n",
                worstShotCall <= 20 ? "met" : "NOT met");
    return 0;
}
