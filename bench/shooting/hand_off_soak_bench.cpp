// The hand-off under every kind of calling program, many times over: each
// run launches a real station in a fresh home, lets one caller kind ask for
// a photograph its own way, and waits for the station to end. Prints per
// kind the requests served, the bytes of the caller's file lost and the
// hangs (no end within 30 s); the goal is all served, 0 lost, 0 hangs. Each
// kind's median time from launch to the end is shown as a ratio against the
// careful caller (atomic rename) measured in the same run.
// Usage: hand_off_soak_bench [runs-per-kind=10] [kind-name-filter]
#include "tests/support/hand_off_callers.h"
#include "tests/support/station_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHangMs = 30000;

struct Tally {
    int runs = 0;
    int served = 0;
    qsizetype bytesLost = 0;
    int hangs = 0;
    std::vector<double> seconds;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void runOnce(const CallerKind& kind, Tally& tally) {
    QTemporaryDir home;
    const QString documents = home.filePath("Documents");
    QDir().mkpath(documents);
    const QString setIni = documents + "/SET.ini";
    writeInPlace(setIni, {withPhoto(kind.file, '0')}, 0);

    QProcess station;
    station.setProcessEnvironment(stationEnvironment(home.path()));
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    station.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=preview"});
    station.waitForStarted();
    sleepMs(kind.launchToAskMs);
    kind.ask(setIni, kind.file);
    ++tally.runs;
    if (!station.waitForFinished(kHangMs)) {
        ++tally.hangs;
        station.kill();
        station.waitForFinished();
    } else {
        tally.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const QStringList photos = QDir(documents + "/Image").entryList(QDir::Files);
    const bool registered = readAll(documents + "/qorvex.ini").contains(".jpg=");
    if (photos.size() == 1 && registered)
        ++tally.served;
    tally.bytesLost += bytesLost(kind.file, readAll(setIni));
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runsPerKind = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const std::vector<CallerKind> kinds = callerKinds();
    std::map<std::string, Tally> tallies;
    // Round by round, so that a slow spell of the machine hits every kind.
    for (int round = 0; round < runsPerKind; ++round) {
        for (const CallerKind& kind : kinds) {
            if (!filter.isEmpty() && !QString(kind.title).contains(filter) &&
                QString(kind.title) != "atomic_rename")
                continue;
            runOnce(kind, tallies[kind.title]);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, runsPerKind);
    }
    const double reference = median(tallies["atomic_rename"].seconds);
    std::printf("%-38s %5s %7s %11s %6s %10s %9s\n", "caller", "runs", "served", "bytes lost",
                "hangs", "median s", "vs rename");
    Tally total;
    for (const auto& [title, t] : tallies) {
        const double m = median(t.seconds);
        std::printf("%-38s %5d %7d %11lld %6d %10.2f %9.2f\n", title.c_str(), t.runs, t.served,
                    static_cast<long long>(t.bytesLost), t.hangs, m,
                    reference > 0 ? m / reference : 0.0);
        total.runs += t.runs;
        total.served += t.served;
        total.bytesLost += t.bytesLost;
        total.hangs += t.hangs;
    }
    std::printf("%-38s %5d %7d %11lld %6d\n", "all", total.runs, total.served,
                static_cast<long long>(total.bytesLost), total.hangs);
    return total.served == total.runs && total.bytesLost == 0 && total.hangs == 0 ? 0 : 1;
}
