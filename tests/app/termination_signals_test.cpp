// Termination signals reach the dialog through a pipe that the signal handler
// writes and the event loop reads.
#include "app/termination_signals.h"
#include "station_fixture.h"

#include <QDialog>
#include <QSignalSpy>
#include <cerrno>
#include <csignal>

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
