#include "app/CTestPixolancerApp.h"

#include "app/CTestPixolancerDlg.h"
#include "app/command_line.h"
#include "app/single_station.h"
#include "app/termination_signals.h"
#include "capture/capture_library.h"
#include "shooting/auto_shooting.h"

#include <QApplication>
#include <cstdio>

int CTestPixolancerApp::InitInstance(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = readCommandLine(arguments);
    if (commandLine.exitCode) {
        std::fputs(qPrintable(commandLine.message), *commandLine.exitCode == 0 ? stdout : stderr);
        return *commandLine.exitCode;
    }
    if (commandLine.virtualCameras)
        qputenv("PIXOLANCER_VIRTUAL_CAMERAS", commandLine.virtualCameras->toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ombralens"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRALENS_VERSION));
    // Ties the window to its launcher and icon in the desktop's task list.
    QApplication::setDesktopFileName(QStringLiteral("org.ombralens.Ombralens"));

    const std::unique_ptr<StationListener> station = StationListener::claim();
    if (!station)
        return 3;

    CTestPixolancerDlg dialog(pixolancerLibrary());
    station->setWindow(&dialog);
    if (commandLine.autoShoot)
        dialog.autoShooting().switchOnForThisRun();
    const TerminationSignals termination(&dialog);
    // False when a termination signal ended the dialog during start-up.
    if (dialog.OnInitDialog())
        dialog.exec();
    return 0;
}
