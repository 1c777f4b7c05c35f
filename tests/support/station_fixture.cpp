/*
 * Gives each test a station of its own: a fresh temporary home, a cleared shared state, and a
 * dialog built on the fake library when it is first asked for. The environment variables are set
 * before the dialog exists, because they decide where its files lie. Teardown destroys the dialog
 * first, while the message handler and the library it uses are still there.
 */
#include "station_fixture.h"

#include "app/shared_state.h"
#include "capture/device_messages.h"
#include "shooting/photo_trigger_start.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace {

// Qt must be gone before the process's static objects are: gtest tears
// its environments down at the end of the run, before exit.
class ApplicationEnvironment : public ::testing::Environment {
public:
    std::unique_ptr<QApplication> app;
    void TearDown() override { app.reset(); }
};

} // namespace

// QApplication keeps references to argc and argv, so both are static and outlive it. Further calls
// return at once, since a process may hold one application.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "station-test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* environment = new ApplicationEnvironment; // owned by gtest
    ::testing::AddGlobalTestEnvironment(environment);
    environment->app = std::make_unique<QApplication>(argc, argv);
}

void StationTest::SetUp() {
    m_home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_home->isValid());
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home() + "/.config").toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QDir().mkpath(documents());
    ensureApplication();
    ResetSharedState();
    // The handler captures this fixture, so TearDown must replace it before the fixture dies.
    SetDeviceMessageHandler([this](const QString& text) { messages << text; });
}

void StationTest::TearDown() {
    m_dialog.reset();
    SetDeviceMessageHandler({});
    ResetSharedState();
}

CTestPixolancerDlg& StationTest::dialog() {
    if (!m_dialog)
        m_dialog = std::make_unique<CTestPixolancerDlg>(library);
    return *m_dialog;
}

CTestPixolancerDlg& StationTest::start() {
    // The station is launched now, past the file clock's slack: whatever the
    // test wrote before is old.
    timespec now{};
    // Seconds and nanoseconds are joined so that the slack can carry over: with a slack of 200 ms,
    // 5.9 s would become 6 s and 100,000,000 ns.
    clock_gettime(CLOCK_REALTIME, &now);
    const long long start = (now.tv_sec * 1'000'000'000LL + now.tv_nsec) + kFileClockSlackNs;
    g_runStart = {time_t(start / 1'000'000'000LL), long(start % 1'000'000'000LL)};
    dialog().OnInitDialog();
    return *m_dialog;
}

// Does nothing without a dialog; a later dialog() builds a new one on the same library.
void StationTest::closeDialog() {
    if (m_dialog) {
        m_dialog->reject();
        m_dialog.reset();
    }
}

void StationTest::givenDevice(const QString& name, QList<FakeResolution> resolutions,
                              bool stillPin) {
    FakeDevice device;
    device.name = name;
    device.stillPin = stillPin;
    device.resolutions = std::move(resolutions);
    library.devices << device;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves just this helper, so the calling test runs on, marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
