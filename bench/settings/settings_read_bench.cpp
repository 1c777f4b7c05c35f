// The polling thread reads PHOTO from SET.ini ten times a second. Compares
// one ReadSetting with the least any read must do: open the file and read it.
#include "settings/settings_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

// Times the whole batch and divides, so the cost of the two clock reads is spread over the calls;
// calls must be above zero.
template <typename Read> double microsecondsPerCall(int calls, Read read) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        read();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

} // namespace

int main() {
    QTemporaryDir dir;
    // Must be set before the reference lambda runs, since that opens whatever path this global
    // holds.
    g_strSetIniPath = dir.filePath("SET.ini");
    QFile file(g_strSetIniPath);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("; written by the caller\n[CALLER]\nUser=someone\n[SET]\nDPI=200\nCutType=0\n"
               "DelEdge=0\nDelBgCol=0\nJoinIMG=0\nQuality=40\nPHOTO=0\n");
    // Flushes the buffered text to disk before other handles read it.
    file.close();

    constexpr int kCalls = 20000;
    // Both loops add to this, so their reads have a used result.
    qsizetype sink = 0;
    const double raw = microsecondsPerCall(kCalls, [&] {
        QFile f(g_strSetIniPath);
        sink += f.open(QIODevice::ReadOnly) ? f.readAll().size() : 0;
    });
    const double setting =
        microsecondsPerCall(kCalls, [&] { sink += ReadSetting("PHOTO").size(); });
    std::printf("open and read the file: %.2f us per call (reference)\n", raw);
    std::printf("ReadSetting(\"PHOTO\"):   %.2f us per call, %.2fx the reference\n", setting,
                setting / raw);
    // Microseconds busy per second over 1e6, as a percentage: 50 us gives 500 us, or 0.05%.
    std::printf("polling budget used at 10 reads/s: %.4f%%\n", setting * 10 / 1e4);
    return sink == 0;
}
