/*
 * Turns the command line into a CommandLine without printing or ending the process, which is left
 * to the caller through exitCode and message. readCommandLine() registers the station's options
 * and Qt's own, then lets parseCommandLine() settle errors, help and version. Only when that
 * returns true are the station's values read, and picture files are loaded as a test before the
 * camera list is filled in. A result without exitCode means that the run goes on.
 */
#include "app/command_line.h"

#include "devices/virtual/picture_file_loading.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString kVirtualCamera = QStringLiteral("virtual-camera");

// Options that QGuiApplication and QApplication take from the same command
// line; the station's parser accepts and ignores them.
void passOverQtOptions(QCommandLineParser& parser) {
    // These options take a value, which the parser must swallow with them: in "-platform
    // offscreen" the second word would otherwise count as a stray argument and end the run with
    // status 2.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "display", "name", "session",
          "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Switches without a value. In the list above, "-reverse" would take the next word as its
    // value.
    for (const char* name : {"reverse", "widgetcount", "testability", "nograb", "dograb"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString usageOf(const QCommandLineParser& parser, const QString& program) {
    // Without an application object Qt names the program "<executable_name>".
    QString help = parser.helpText();
    help.replace(QStringLiteral("<executable_name>"), program);
    return help;
}

// The virtual cameras named by kind rather than by a picture file.
bool isNamedCamera(const QString& kind) {
    return kind == QLatin1String("preview") || kind == QLatin1String("still") ||
           kind == QLatin1String("sequence");
}

QString virtualCameraList(const QStringList& kinds) {
    QStringList cameras;
    for (const QString& kind : kinds) {
        if (isNamedCamera(kind))
            cameras << kind;
        else if (!kind.isEmpty())
            cameras << QFileInfo(kind).absoluteFilePath();
    }
    return cameras.join(QLatin1Char(','));
}

} // namespace

QCommandLineOption virtualCameraOption() {
    return QCommandLineOption(
        kVirtualCamera,
        QStringLiteral("Show virtual cameras first in the device list: preview (the default), "
                       "still, sequence (a scripted desk), or the path of a picture file; several "
                       "separated by commas."),
        QStringLiteral("KIND[,KIND...]"));
}

// `arguments` is a copy because a bare --virtual-camera is rewritten in it to ask for preview. A
// kind must therefore follow an equals sign: "--virtual-camera still" becomes the preview camera
// plus the stray word "still", which is refused with status 2.
bool parseCommandLine(QCommandLineParser& parser, QStringList arguments, CommandLine& line) {
    const QString program =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    // Not addHelpOption(): its --help-all lists Qt's options, which only an
    // application object knows.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();

    // --virtual-camera without a value means the preview camera.
    for (QString& word : arguments)
        if (word == QLatin1String("--") + kVirtualCamera)
            word = QLatin1String("--") + kVirtualCamera + QLatin1String("=preview");

    // parse() only reports, where process() would print and exit itself. The order decides mixed
    // lines: an option error outranks --help, --help outranks --version, and both outrank a stray
    // argument.
    if (!parser.parse(arguments)) {
        line.exitCode = 2;
        line.message = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') +
                       usageOf(parser, program);
    } else if (parser.isSet(help)) {
        line.exitCode = 0;
        line.message = usageOf(parser, program);
    } else if (parser.isSet(version)) {
        line.exitCode = 0;
        line.message = program + QStringLiteral(" " OMBRALENS_VERSION "\n");
    } else if (!parser.positionalArguments().isEmpty()) {
        line.exitCode = 2;
        line.message = program + QStringLiteral(": unexpected argument: ") +
                       parser.positionalArguments().constFirst() + QLatin1Char('\n') +
                       usageOf(parser, program);
    }
    // Tests whether a status is set, not its value: --help stores 0 and still gives false.
    return !line.exitCode;
}

CommandLine readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ombralens document camera station. Qt's own options, such as "
                       "-platform offscreen, are accepted as well."));
    // Qt's options are single words after a single dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption virtualCamera = virtualCameraOption();
    parser.addOption(virtualCamera);
    const QCommandLineOption autoShoot(
        QStringLiteral("auto-shoot"),
        QStringLiteral("Turn automatic shooting on for this run: a photograph whenever a new "
                       "page lies still under the camera."));
    parser.addOption(autoShoot);
    passOverQtOptions(parser);

    CommandLine line;
    if (!parseCommandLine(parser, arguments, line))
        return line;
    line.autoShoot = parser.isSet(autoShoot);
    // virtualCameras stays unset here, which the caller can tell from an empty list.
    if (!parser.isSet(virtualCamera))
        return line;

    // Repeated options add up in the order given: =still and then =a.png,preview give still,
    // a.png, preview.
    QStringList kinds;
    for (const QString& value : parser.values(virtualCamera))
        kinds += value.split(QLatin1Char(','));
    for (const QString& kind : kinds) {
        if (isNamedCamera(kind))
            continue;
        // Refused here what the library could not show: no device list without its device.
        const QString problem = pixolancer::loadPictureFile(kind).problem;
        // The first file that fails ends the check, with virtualCameras still unset.
        if (!problem.isEmpty()) {
            line.exitCode = 2;
            line.message =
                QStringLiteral("ombralens: ") + problem + QStringLiteral(": ") + kind + QLatin1Char('\n');
            return line;
        }
    }
    line.virtualCameras = virtualCameraList(kinds);
    return line;
}
