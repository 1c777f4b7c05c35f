/*
 * Starts the station: reads the command line, puts the requested virtual cameras into an
 * environment variable, then runs the main dialog. A kind that is not a named camera is loaded as
 * a picture file first, so a bad path ends the run with status 2 before the dialog exists. Once
 * the dialog has run, the status is 0 whatever result it ended with.
 */
#include "app/CTestPixolancerApp.h"

#include "app/CTestPixolancerDlg.h"
#include "app/termination_signals.h"
#include "capture/capture_library.h"
#include "devices/virtual/picture_file_loading.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

// Picture paths are made absolute, so "still,a.png" given in /tmp becomes "still,/tmp/a.png";
// empty kinds are left out.
QString virtualCameraList(const QStringList& kinds) {
    QStringList cameras;
    for (const QString& kind : kinds) {
        if (kind == QLatin1String("preview") || kind == QLatin1String("still"))
            cameras << kind;
        else if (!kind.isEmpty())
            cameras << QFileInfo(kind).absoluteFilePath();
    }
    return cameras.join(QLatin1Char(','));
}

int CTestPixolancerApp::InitInstance(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ombralens"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRALENS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ombralens document camera station"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption virtualCamera(
        QStringLiteral("virtual-camera"),
        QStringLiteral("Show virtual cameras first in the device list: preview, still, or the "
                       "path of a picture file; several separated by commas."),
        QStringLiteral("KIND[,KIND...]"));
    parser.addOption(virtualCamera);

    // --virtual-camera without a value means the preview camera.
    QStringList arguments = QApplication::arguments();
    for (QString& a : arguments)
        if (a == QLatin1String("--virtual-camera"))
            a = QStringLiteral("--virtual-camera=preview");
    // process() ends the program itself for --help, --version and an option error, so the lines
    // below see only a parsed command line.
    parser.process(arguments);

    if (parser.isSet(virtualCamera)) {
        // A repeated option adds up in the order given: =still and then =preview,a.png give still,
        // preview, a.png.
        QStringList kinds;
        for (const QString& value : parser.values(virtualCamera))
            kinds += value.split(QLatin1Char(','));
        for (const QString& kind : kinds) {
            if (kind == QLatin1String("preview") || kind == QLatin1String("still"))
                continue;
            // Refused here what the library could not show: no device list without its device.
            const QString problem = pixolancer::loadPictureFile(kind).problem;
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "ombralens: %s: %s\n", qPrintable(problem), qPrintable(kind));
                return 2;
            }
        }
        qputenv("PIXOLANCER_VIRTUAL_CAMERAS", virtualCameraList(kinds).toLocal8Bit());
    }

    CTestPixolancerDlg dialog(pixolancerLibrary());
    // Declared after the dialog it points to, so it is destroyed first.
    const TerminationSignals termination(&dialog);
    dialog.OnInitDialog();
    dialog.exec();
    return 0;
}
