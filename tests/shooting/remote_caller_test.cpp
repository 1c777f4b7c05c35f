// The calling program's side of the hand-off, played against the real
// station process with a virtual camera: wait for PHOTO=0, write PHOTO=1,
// wait for the station to end, then read what it left in Documents.
#include "jpeg/jpeg_codec.h"
#include "settings/profile.h"
#include "support/hand_off_callers.h"
#include "support/qt_printers.h"
#include "support/station_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPatienceMs = 120000;

class RemoteCaller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        QDir().mkpath(documents());
    }
    void TearDown() override {
        if (m_station.state() != QProcess::NotRunning) {
            m_station.kill();
            m_station.waitForFinished();
        }
    }

    QString documents() const { return m_home.filePath("Documents"); }
    QString setIni() const { return documents() + "/SET.ini"; }
    QString setting(const QString& key) const {
        return profile::readString(setIni(), "SET", key, "NULL");
    }

    // Starts the station as the calling program does, in the temporary home.
    void startStation(const QString& camera) {
        m_station.setProcessEnvironment(stationEnvironment(m_home.path()));
        m_station.setProcessChannelMode(QProcess::ForwardedChannels);
        m_station.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=" + camera});
        ASSERT_TRUE(m_station.waitForStarted()) << m_station.errorString().toStdString();
    }

    // Waits for the station to clear the trigger: it is ready for a caller.
    void waitUntilReady() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (setting("PHOTO") != "0") {
            ASSERT_EQ(m_station.state(), QProcess::Running) << "the station ended by itself";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "PHOTO never became 0";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits until the station is ready, then pulls the trigger.
    void triggerPhoto() {
        waitUntilReady();
        ASSERT_TRUE(profile::writeString(setIni(), "SET", "PHOTO", "1"));
    }

    void waitForTheEnd() {
        ASSERT_TRUE(m_station.waitForFinished(kPatienceMs)) << "the station did not end";
        EXPECT_EQ(m_station.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_station.exitCode(), 0);
    }

    QStringList photos() const {
        return QDir(documents() + "/Image").entryList(QDir::Files, QDir::Name);
    }

    QStringList registerEntries() const { return ::registerEntries(documents() + "/qorvex.ini"); }

    QByteArray resultFile() const {
        QFile file(documents() + "/CFGFile.bin");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool isPicture(const QString& path) {
        std::vector<std::uint8_t> bytes;
        pixolancer::PixelBuffer pixels;
        return pixolancer::readWholeFile(path.toStdString(), bytes) &&
               pixolancer::JpegReader().decode(bytes.data(), bytes.size(), 1, 1,
                                               pixolancer::PixelOrder::Bgr, pixels) &&
               pixels.width > 0;
    }

    // Checks one kept photograph, registered, and the files around it.
    void expectOnePhotoKept() {
        const QStringList files = photos();
        ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        const QString name = files[0];
        EXPECT_TRUE(QRegularExpression("^\\d{4}[\\d ]+\\.jpg$").match(name).hasMatch())
            << name.toStdString();
        const QString path = documents() + "/Image/" + name;
        EXPECT_TRUE(isPicture(path));
        EXPECT_EQ(registerEntries(), QStringList{name + "=" + path});
        EXPECT_EQ(resultFile(), QByteArray("\x01\x00\x00\x00", 4));
        EXPECT_EQ(setting("PHOTO"), "1");
        EXPECT_EQ(setting("DPI"), "200");
        EXPECT_EQ(setting("Quality"), "40");
        EXPECT_EQ(setting("JoinIMG"), "0");
    }

    QTemporaryDir m_home;
    QProcess m_station;
};

TEST_F(RemoteCaller, PreviewCameraDeliversOnePhotograph) {
    startStation("preview");
    triggerPhoto();
    waitForTheEnd();
    expectOnePhotoKept();
}

TEST_F(RemoteCaller, StillCameraDeliversOnePhotograph) {
    startStation("still");
    triggerPhoto();
    waitForTheEnd();
    expectOnePhotoKept();
}

// With "Image merge" on, the photograph a caller asks for is the front shot,
// kept and registered as a single photograph.
TEST_F(RemoteCaller, MergeModeKeepsTheRequestedShotAsASinglePhotograph) {
    ASSERT_TRUE(profile::writeString(setIni(), "SET", "JoinIMG", "1"));
    startStation("preview");
    triggerPhoto();
    waitForTheEnd();
    const QStringList files = photos();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(registerEntries(), QStringList{files[0] + "=" + documents() + "/Image/" + files[0]});
    EXPECT_EQ(resultFile(), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(setting("JoinIMG"), "1");
    EXPECT_EQ(setting("PHOTO"), "1");
}

// A kill, Ctrl+C or the end of the session ends the station like its close
// box: the settings are stored and the caller gets its result file.
class EndedBySignal : public RemoteCaller, public ::testing::WithParamInterface<int> {};

TEST_P(EndedBySignal, StoresTheSettingsAndTheResult) {
    ASSERT_TRUE(profile::writeString(setIni(), "SET", "Quality", "55"));
    ASSERT_TRUE(profile::writeString(setIni(), "SET", "CutType", "1"));
    startStation("preview");
    waitUntilReady();
    ASSERT_EQ(::kill(pid_t(m_station.processId()), GetParam()), 0);
    waitForTheEnd();
    EXPECT_EQ(resultFile(), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(setting("Quality"), "55");
    EXPECT_EQ(setting("CutType"), "1");
    EXPECT_EQ(setting("DPI"), "200");
    EXPECT_TRUE(photos().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

bool waitUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Callers : public RemoteCaller, public ::testing::WithParamInterface<CallerKind> {};

TEST_P(Callers, GetExactlyOnePhotographAndKeepTheirFile) {
    const CallerKind& c = GetParam();
    // An earlier run left the caller's file with PHOTO=0.
    ASSERT_TRUE(writeInPlace(setIni(), {withPhoto(c.file, '0')}, 0));
    startStation("preview");
    sleepMs(c.launchToAskMs);
    ASSERT_TRUE(c.ask(setIni(), c.file));
    waitForTheEnd();
    const QStringList files = photos();
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_EQ(registerEntries(), QStringList{files[0] + "=" + documents() + "/Image/" + files[0]});
    EXPECT_TRUE(isPicture(documents() + "/Image/" + files[0]));
    EXPECT_EQ(resultFile(), QByteArray("\x01\x00\x00\x00", 4));
    QFile ini(setIni());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Callers, ::testing::ValuesIn(callerKinds()),
                         [](const auto& info) { return std::string(info.param.title); });

// A second start finds the running station: it changes no file, says why on
// stderr and ends with a failure status; the first keeps serving.
TEST_F(RemoteCaller, SecondStationLeavesTheFirstServing) {
    ASSERT_TRUE(writeInPlace(setIni(), {withPhoto(kCallerFile, '0')}, 0));
    startStation("preview");
    ASSERT_TRUE(waitUntil(
        [&] { return QFile::exists(m_home.filePath("runtime/ombralens-station")); }, kPatienceMs));
    sleepMs(2000); // the first station's start-up is done with the files
    ASSERT_TRUE(writeInPlace(documents() + "/CFGFile.bin", {QByteArray("\x07\x00\x00\x00", 4)}, 0));
    // Which file, and when it last changed: a rewrite changes one or the other.
    const auto stamp = [](const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::pair<long long, long long>(-1, -1);
        return std::pair<long long, long long>(info.st_ino, info.st_ctim.tv_sec * 1'000'000'000LL +
                                                                info.st_ctim.tv_nsec);
    };
    const auto setIniBefore = stamp(setIni());
    const auto registerBefore = stamp(documents() + "/qorvex.ini");
    const auto resultBefore = stamp(documents() + "/CFGFile.bin");

    QProcess second;
    second.setProcessEnvironment(stationEnvironment(m_home.path()));
    second.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=preview"});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));
    EXPECT_EQ(stamp(setIni()), setIniBefore);
    EXPECT_EQ(stamp(documents() + "/qorvex.ini"), registerBefore);
    EXPECT_EQ(stamp(documents() + "/CFGFile.bin"), resultBefore);

    ASSERT_TRUE(writeInPlace(setIni(), {kCallerFile}, 0));
    waitForTheEnd();
    EXPECT_EQ(photos().size(), 1);
    EXPECT_EQ(registerEntries().size(), 1);
}

// With no camera at all the station shows "No device！" and waits for a
// click; a termination signal ends it all the same, with its result file.
TEST_F(RemoteCaller, SignalDuringTheNoDeviceMessageEndsTheStation) {
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    m_station.setProcessEnvironment(stationEnvironment(m_home.path()));
    m_station.start(OMBRALENS_EXECUTABLE, QStringList{});
    ASSERT_TRUE(m_station.waitForStarted());
    // Start-up writes the settings just before it looks for devices.
    ASSERT_TRUE(waitUntil([&] { return setting("Quality") == "40"; }, kPatienceMs));
    sleepMs(500);
    ASSERT_EQ(m_station.state(), QProcess::Running);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_t(m_station.processId()), SIGTERM), 0);
    waitForTheEnd();
    // Generous for a loaded machine; the station itself needs a few milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_EQ(resultFile(), QByteArray("\x02\x00\x00\x00", 4));
}

} // namespace
