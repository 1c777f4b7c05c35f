// Hands-free shooting end to end: the real station process and capture
// library, started with automatic shooting for the run, in front of the
// sequence camera; "Image merge" is on, so one pass of the sequence (two
// pages, each lying still once, a hand over the first) leaves one merged pair.
#include "jpeg/jpeg_codec.h"
#include "settings/profile.h"
#include "support/qt_printers.h"
#include "support/station_home.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(HandsFreeStation, OnePassOfTheSequenceLeavesOneMergedPair) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString documents = home.filePath("Documents");
    QDir().mkpath(documents);
    ASSERT_TRUE(profile::writeString(documents + "/SET.ini", "SET", "JoinIMG", "1"));

    QProcess station;
    station.setProcessEnvironment(stationEnvironment(home.path()));
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    station.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=sequence", "--auto-shoot"});
    ASSERT_TRUE(station.waitForStarted());

    // The pair is complete about 11 s into the pass; the next pass's first
    // page settles only some 7 s later.
    const QString registerIni = documents + "/qorvex.ini";
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (registerEntries(registerIni).isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    ::kill(pid_t(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(60000));

    const QStringList entries = registerEntries(registerIni);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].endsWith("ok.jpg")) << entries[0].toStdString();
    // Only the merged picture is kept: front above back.
    const QStringList files = QDir(documents + "/Image").entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pixolancer::readWholeFile((documents + "/Image/" + files[0]).toStdString(), bytes));
    int width = 0, height = 0;
    ASSERT_TRUE(pixolancer::JpegReader().readSize(bytes.data(), bytes.size(), &width, &height));
    EXPECT_GT(height, width); // two 16:9 pictures, one above the other
}

} // namespace
