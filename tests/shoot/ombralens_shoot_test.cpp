// ombralens-shoot run as a script runs it, in a home folder of its own:
// against a peer listening where a running station listens (it decides when
// the "station" ends), and against the real station with a virtual camera.
#include "settings/profile.h"
#include "settings/station_socket.h"
#include "support/case_name.h"
#include "support/qt_printers.h"
#include "support/station_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Two minutes, longer than the 90 seconds some tests give ombralens-shoot, so that its own
// time-out comes first and can report why.
constexpr int kPatienceMs = 120000;

class Shoot : public ::testing::Test {
protected:
    // The environment is handed to the child processes and not set in this one. Documents is made
    // here so that tests can write SET.ini and the register before anything is started.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_environment = stationEnvironment(m_home.path());
        QDir().mkpath(documents());
    }
    // A test that fails early can leave a child running. Killing alone is not enough: waiting
    // makes sure the process is gone before the temporary home is deleted under it.
    void TearDown() override {
        for (QProcess* process : {&m_shoot, &m_station}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString documents() const { return m_home.filePath("Documents"); }
    QString setIni() const { return documents() + "/SET.ini"; }
    QString registerIni() const { return documents() + "/qorvex.ini"; }

    // A failed assertion leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A file that is missing or cannot be opened reads as empty, so a comparison with expected
    // bytes then fails instead of stopping the test.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Where a station of this home listens.
    QString socketPath() const {
        // StationSocketPath works from the environment of the calling process, while the children
        // get m_environment. The child's value is therefore put in for this one call, so that both
        // arrive at the same path.
        const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_environment.value("XDG_RUNTIME_DIR").toLocal8Bit());
        const QString path = StationSocketPath();
        qputenv("XDG_RUNTIME_DIR", old);
        return path;
    }

    void startShoot(const QStringList& arguments,
                    const QString& program = OMBRALENS_SHOOT_EXECUTABLE) {
        // The environment has to be set before start; a change made to it later does not reach the
        // running process. Tests that alter m_environment do so before calling this.
        m_shoot.setProcessEnvironment(m_environment);
        m_shoot.start(program, arguments);
        ASSERT_TRUE(m_shoot.waitForStarted()) << m_shoot.errorString().toStdString();
    }

    // Waits for ombralens-shoot to end; its status, stdout and stderr.
    void finishShoot() {
        ASSERT_TRUE(m_shoot.waitForFinished(kPatienceMs)) << "ombralens-shoot did not end";
        // After a crash the exit code has no meaning, so this is checked before a test looks at
        // it. The output is read only once the process has ended, when it is complete.
        ASSERT_EQ(m_shoot.exitStatus(), QProcess::NormalExit);
        m_out = QString::fromLocal8Bit(m_shoot.readAllStandardOutput());
        m_err = QString::fromLocal8Bit(m_shoot.readAllStandardError());
    }

    void waitForRequest() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        // The fallback "NULL" covers a missing file or key as well as a PHOTO that is still 0, so
        // in each of these cases the loop just tries again after 20 ms.
        while (profile::readString(setIni(), "SET", "PHOTO", "NULL") != "1") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no request written";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The listening peer's socket notifier wants an application.
    int m_argc = 1;
    char m_name[16] = "shoot_test";
    char* m_argv[2] = {m_name, nullptr};
    // QCoreApplication keeps references to argc and argv, so the three members above must be
    // declared first and be destroyed last. Each test has its own fixture object, so there is one
    // application at a time.
    QCoreApplication m_application{m_argc, m_argv};
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_shoot;
    QProcess m_station;
    QString m_out, m_err;
};

// A peer listening where a running station does, so that ombralens-shoot
// takes it for one; it ends "the run" by closing the connection.
class RunningStationPeer {
public:
    explicit RunningStationPeer(const QString& path) {
        // A socket file left behind by a server that was killed would make listen fail because the
        // address is in use.
        QLocalServer::removeServer(path);
        EXPECT_TRUE(m_server.listen(path)) << m_server.errorString().toStdString();
    }
    // The caller's connection, once it has come.
    QLocalSocket* caller() {
        // Only the first call waits; later calls return the same connection. The result is null if
        // nobody connects within the time allowed, so callers check it.
        if (!m_caller && m_server.waitForNewConnection(kPatienceMs))
            m_caller = m_server.nextPendingConnection();
        return m_caller;
    }

private:
    QLocalServer m_server;
    QLocalSocket* m_caller = nullptr; // owned by the server
};

struct RunningCase {
    const char* title;
    QByteArray registerFile;
    int exitCode;
    QString out;
};

class WithRunningStation : public Shoot, public ::testing::WithParamInterface<RunningCase> {};

// The request goes into SET.ini beside the caller's own data, which stays
// byte for byte; the register is printed once the station has ended.
TEST_P(WithRunningStation, WritesOnlyTheRequestAndPrintsTheRegister) {
    const RunningCase& c = GetParam();
    // Only the PHOTO line may change, from 0 to 1. The comment, DPI and the section CALLER are
    // there to show up any rewriting of the file.
    writeFile(setIni(), "; the caller's\n[SET]\nDPI=300\nPHOTO=0\n[CALLER]\nx=1\n");
    writeFile(registerIni(), c.registerFile);
    RunningStationPeer station(socketPath());
    startShoot({"--virtual-camera=still"});
    QLocalSocket* caller = station.caller();
    ASSERT_NE(caller, nullptr) << "ombralens-shoot did not ask the running station";
    waitForRequest();
    // The request is written but the peer still holds the connection open, so the run is not over
    // and the register must not be printed yet.
    EXPECT_EQ(m_shoot.state(), QProcess::Running) << "ended before the station did";
    // Closing the connection is what tells ombralens-shoot that the station has ended; no other
    // message is sent.
    caller->disconnectFromServer();
    finishShoot();
    EXPECT_EQ(m_shoot.exitCode(), c.exitCode) << m_err.toStdString();
    EXPECT_EQ(m_out, c.out);
    if (c.exitCode == 1)
        EXPECT_TRUE(m_err.contains("kept no photograph")) << m_err.toStdString();
    EXPECT_EQ(readFile(setIni()), "; the caller's\n[SET]\nDPI=300\nPHOTO=1\n[CALLER]\nx=1\n");
    EXPECT_EQ(readFile(registerIni()), c.registerFile);
    // No station of its own was started.
    EXPECT_EQ(QDir(documents()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries,
                                          QDir::Name | QDir::IgnoreCase),
              (QStringList{"qorvex.ini", "SET.ini"}));
}

// GoogleTest allows no spaces in the names of tests, so caseName makes a usable name from each
// title. An empty section and a missing one give the same result: status 1 and nothing printed.
INSTANTIATE_TEST_SUITE_P(
    Registers, WithRunningStation,
    ::testing::Values(
        RunningCase{"two photographs",
                    "[OTHER]\nz=/not/this.jpg\n[QORVEX]\na.jpg=/d/Image/a.jpg\nb ok.jpg=/d/Image/b "
                    "ok.jpg\n",
                    0, "/d/Image/a.jpg\n/d/Image/b ok.jpg\n"},
        RunningCase{"empty register", "[QORVEX]\n", 1, ""},
        RunningCase{"no register section", "[OTHER]\nz=/not/this.jpg\n", 1, ""}),
    [](const auto& info) { return caseName(info.param.title); });

TEST_F(Shoot, TimeOutLeavesARunningStationAlone) {
    RunningStationPeer station(socketPath());
    startShoot({"--timeout", "1"});
    // The connection is accepted and then never closed, so only the time-out of one second can end
    // the run.
    QLocalSocket* caller = station.caller();
    ASSERT_NE(caller, nullptr);
    finishShoot();
    EXPECT_EQ(m_shoot.exitCode(), 2);
    EXPECT_TRUE(m_out.isEmpty());
    EXPECT_EQ(m_err, "ombralens-shoot: timed out waiting for the station\n");
    // The request stays in SET.ini after the time-out; it is not taken back to 0.
    EXPECT_EQ(profile::readString(setIni(), "SET", "PHOTO", "NULL"), "1");
}

// Failures before any photograph: status 2 and the reason on stderr.
enum class Setting { Plain, NoDocuments, NoStation };
struct ErrorCase {
    const char* title;
    // What the home folder lacks in this case; Plain changes nothing, so the failure comes from
    // the arguments alone.
    Setting setting;
    QStringList arguments;
    QString reason;
};

class ShootError : public Shoot, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ShootError, ExitsWithTwoAndSaysWhy) {
    const ErrorCase& c = GetParam();
    QString program = OMBRALENS_SHOOT_EXECUTABLE;
    if (c.setting == Setting::NoDocuments) {
        // Documents would have to be made inside a regular file.
        writeFile(m_home.filePath("file"), "");
        // HOME now lies below a regular file, so no folder can be made there whatever the rights
        // of the user.
        m_environment.insert("HOME", m_home.filePath("file/home"));
    } else if (c.setting == Setting::NoStation) {
        // The copy stands in a folder without a station program, and PATH names a folder that is
        // never made, so there is no station to be found in either place. QFile::copy keeps the
        // permissions, so the copy can be run.
        program = m_home.filePath("ombralens-shoot");
        ASSERT_TRUE(QFile::copy(OMBRALENS_SHOOT_EXECUTABLE, program));
        m_environment.insert("PATH", m_home.filePath("empty"));
    }
    startShoot(c.arguments, program);
    finishShoot();
    EXPECT_EQ(m_shoot.exitCode(), 2);
    EXPECT_TRUE(m_out.isEmpty()) << m_out.toStdString();
    EXPECT_TRUE(m_err.contains(c.reason)) << m_err.toStdString();
    // When there is no documents folder or no station, no request may be left behind for a station
    // started later to act on.
    if (c.setting != Setting::Plain)
        EXPECT_FALSE(QFile::exists(setIni()));
}

// "soon" and 0 are turned down with the same message about the range. In the last case the reason
// comes from the options meant for the station, and it still has to reach the stderr of
// ombralens-shoot.
INSTANTIATE_TEST_SUITE_P(
    Errors, ShootError,
    ::testing::Values(
        ErrorCase{"unknown option", Setting::Plain, {"--photo"}, "Unknown option 'photo'"},
        ErrorCase{"time-out no number", Setting::Plain, {"--timeout", "soon"}, "1 to 86400"},
        ErrorCase{"time-out zero", Setting::Plain, {"--timeout=0"}, "1 to 86400"},
        ErrorCase{"stray argument", Setting::Plain, {"now"}, "unexpected argument: now"},
        ErrorCase{"no documents folder", Setting::NoDocuments, {}, "no Documents folder"},
        ErrorCase{"no station program", Setting::NoStation, {}, "the station could not start"},
        ErrorCase{"station refuses its options",
                  Setting::Plain,
                  {"--virtual-camera=/no/such.jpg"},
                  "no such picture file: /no/such.jpg"}),
    [](const auto& info) { return caseName(info.param.title); });

// The real station, started for the request without a display.
class WithoutStation : public Shoot, public ::testing::WithParamInterface<const char*> {};

TEST_P(WithoutStation, StartsOneAndPrintsThePhotograph) {
    // With no platform named and no display to connect to, the station can only come up if
    // ombralens-shoot starts it in a way that needs neither.
    m_environment.remove("QT_QPA_PLATFORM");
    m_environment.remove("DISPLAY");
    m_environment.remove("WAYLAND_DISPLAY");
    // Its own time-out ends the station it started, should the test fail.
    startShoot({"--timeout", "90", QString("--virtual-camera=") + GetParam()});
    finishShoot();
    EXPECT_EQ(m_shoot.exitCode(), 0) << m_err.toStdString();
    const QStringList photos = QDir(documents() + "/Image").entryList(QDir::Files);
    // This has to be fatal, because photos[0] below would read past the end of an empty list.
    ASSERT_EQ(photos.size(), 1);
    const QString photo = documents() + "/Image/" + photos[0];
    EXPECT_EQ(m_out, photo + "\n");
    EXPECT_GT(QFileInfo(photo).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, WithoutStation, ::testing::Values("preview", "still"));

// A station the user runs already takes the request and ends the run.
TEST_F(Shoot, UsesTheStationThatRuns) {
    m_station.setProcessEnvironment(m_environment);
    // The station's own messages go straight to the stderr of the test, where they help to explain
    // a failure.
    m_station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_station.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=preview"});
    ASSERT_TRUE(m_station.waitForStarted());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    // The comma runs connectToServer first and then tests whether the connection came within 100
    // ms. The probe lives only as long as the loop, so it is closed before ombralens-shoot
    // connects.
    for (QLocalSocket probe; probe.connectToServer(socketPath()), !probe.waitForConnected(100);) {
        ASSERT_EQ(m_station.state(), QProcess::Running);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the station never listened";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The camera option differs from that of the running station, which was started with preview.
    // The test expects a single photograph all the same.
    startShoot({"--timeout", "90", "--virtual-camera=still"});
    finishShoot();
    EXPECT_EQ(m_shoot.exitCode(), 0) << m_err.toStdString();
    // Nothing here asks the station to stop; serving the request has to end it.
    EXPECT_TRUE(m_station.waitForFinished(kPatienceMs));
    const QStringList photos = QDir(documents() + "/Image").entryList(QDir::Files);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(m_out, documents() + "/Image/" + photos[0] + "\n");
}

} // namespace
