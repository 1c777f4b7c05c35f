// A kill, Ctrl+C or the end of the session while a window of its own is in
// front of the station: shut-down runs once, every such window goes, and the
// dialog's event loop ends, so the process can end. The signals reach the
// dialog through a pipe that the handler writes and the event loop reads.
#include "app/CTestPixolancerDlg.h"
#include "app/termination_signals.h"
#include "capture/device_messages.h"
#include "case_name.h"
#include "station_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <functional>

namespace {

struct WindowCase {
    const char* title;
    std::function<void(CTestPixolancerDlg&)> open; // returns when the window has gone
};

class SignalDuringWindow : public StationTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SignalDuringWindow, EndsShutDownOnceAndClosesIt) {
    givenDevice("Cam", {{640, 480}});
    CTestPixolancerDlg& d = start();
    const TerminationSignals termination(&d);
    SetDeviceMessageHandler({}); // the real message box
    library.clearCalls();
    bool windowSeen = false;
    bool windowGone = false;
    QTimer::singleShot(0, &d, [&] {
        QTimer::singleShot(100, [&] {
            windowSeen = QApplication::activeModalWidget() || QApplication::activePopupWidget();
            ::raise(SIGTERM);
        });
        GetParam().open(d);
        windowGone = true;
    });
    // Ends by itself once the signal is handled; the guard turns a hang into
    // a failure.
    QTimer::singleShot(5000, &d, [&d] {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
        d.hide();
    });
    d.exec();
    EXPECT_TRUE(windowSeen);
    EXPECT_TRUE(windowGone);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(library.callsStartingWith("CloseDevice"), QStringList{"CloseDevice()"});
    EXPECT_TRUE(QFile::exists(documents() + "/CFGFile.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SignalDuringWindow,
    ::testing::Values(
        WindowCase{"message box", [](CTestPixolancerDlg&) { ShowDeviceMessage("No device"); }},
        WindowCase{"About box",
                   [](CTestPixolancerDlg& d) { d.route(Message::SysCommand, 0, {.id = 16}); }},
        WindowCase{"context menu",
                   [](CTestPixolancerDlg& d) {
                       QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10},
                                               d.mapToGlobal(QPoint(10, 10)));
                       QApplication::sendEvent(&d, &event);
                   }}),
    [](const auto& info) { return caseName(info.param.title); });

// A signal during a device message of start-up: start-up stops there, and
// the dialog, whose shut-down has run, is never shown.
TEST_F(StationTest, SignalDuringAStartUpMessageEndsStartUp) {
    CTestPixolancerDlg& d = dialog();
    const TerminationSignals termination(&d);
    SetDeviceMessageHandler({});
    QTimer::singleShot(100, [] { ::raise(SIGTERM); });
    EXPECT_FALSE(d.OnInitDialog()); // "No device！" until the signal
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(library.callsStartingWith("CloseDevice"), QStringList{"CloseDevice()"});
    EXPECT_TRUE(QFile::exists(documents() + "/CFGFile.bin"));
}

} // namespace

// A burst of signals larger than the pipe holds must neither block the
// handler (it runs on the GUI thread, the pipe's only reader) nor disturb
// errno of the code it interrupted; the dialog still ends.
TEST(TerminationSignals, ABurstOfSignalsNeverBlocksAndStillEndsTheDialog) {
    ensureApplication();
    QDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    const TerminationSignals termination(&dialog);

    for (int i = 0; i < 20000; ++i) {
        errno = EDOM;
        ASSERT_EQ(std::raise(i % 2 ? SIGHUP : SIGTERM), 0);
        ASSERT_EQ(errno, EDOM) << "after signal " << i;
    }
    QCoreApplication::processEvents();

    EXPECT_GE(rejected.count(), 1);
}
