/*
 * Turns the arguments into a ShootCommandLine, or into an answer whose exit code ends the program
 * before it contacts a station.
 */
#include "shoot/shoot_command_line.h"

#include <QCommandLineParser>

ShootCommandLine readShootCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Takes one photograph with the Ombralens station: the running one, or one "
                       "started for it. Prints the paths of the photographs the station kept, "
                       "one a line. Exit status: 0 a photograph was kept, 1 none was, 2 an "
                       "error."));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up after this many seconds (a station started for the request is "
                       "then ended)."),
        QStringLiteral("SECONDS"));
    parser.addOption(timeout);
    const QCommandLineOption virtualCamera = virtualCameraOption();
    parser.addOption(virtualCamera);

    ShootCommandLine line;
    if (!parseCommandLine(parser, arguments, line.answer))
        return line;
    if (parser.isSet(timeout)) {
        bool ok = false;
        const int seconds = parser.value(timeout).toInt(&ok);
        // The ceiling of 86400 seconds also keeps the time-out within an int once it is counted in
        // milliseconds: 86,400,000. "0", "1.5" and "86401" are refused.
        if (!ok || seconds < 1 || seconds > 24 * 60 * 60) {
            line.answer.exitCode = 2;
            line.answer.message = QStringLiteral("ombralens-shoot: --timeout takes a number of "
                                                 "seconds from 1 to 86400, not \"%1\"\n")
                                      .arg(parser.value(timeout));
            return line;
        }
        line.timeoutSeconds = seconds;
    }
    // Each value is joined to its option by '=' as one argument, so a value that begins with '-'
    // is not read as an option of its own.
    for (const QString& value : parser.values(virtualCamera))
        line.stationArguments << QStringLiteral("--virtual-camera=") + value;
    return line;
}
