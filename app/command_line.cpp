#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Options that QGuiApplication and QApplication take from the same command
// line; the station's parser accepts and ignores them.
void passOverQtOptions(QCommandLineParser& parser) {
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "display", "name", "session",
          "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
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

} // namespace

CommandLine readCommandLine(const QStringList& arguments) {
    const QString program =
        arguments.isEmpty() ? QStringLiteral("ombralens") : QFileInfo(arguments[0]).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ombralens document camera station. Qt's own options, such as "
                       "-platform offscreen, are accepted as well."));
    // Qt's options are single words after a single dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all lists Qt's options, which only an
    // application object knows.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption virtualCamera(
        QStringLiteral("virtual-camera"),
        QStringLiteral("Show virtual cameras first in the device list: preview (the default), "
                       "still, or the path of a picture file; several separated by commas."),
        QStringLiteral("KIND[,KIND...]"));
    parser.addOption(virtualCamera);
    passOverQtOptions(parser);

    // --virtual-camera without a value means the preview camera.
    QStringList words = arguments;
    for (QString& word : words)
        if (word == QLatin1String("--virtual-camera"))
            word = QStringLiteral("--virtual-camera=preview");

    CommandLine result;
    if (!parser.parse(words)) {
        result.exitCode = 2;
        result.message = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') +
                         usageOf(parser, program);
        return result;
    }
    if (parser.isSet(help)) {
        result.exitCode = 0;
        result.message = usageOf(parser, program);
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        result.message = QStringLiteral("ombralens " OMBRALENS_VERSION "\n");
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.exitCode = 2;
        result.message = program + QStringLiteral(": unexpected argument: ") +
                         parser.positionalArguments().constFirst() + QLatin1Char('\n') +
                         usageOf(parser, program);
        return result;
    }

    if (parser.isSet(virtualCamera)) {
        QStringList kinds;
        for (const QString& value : parser.values(virtualCamera))
            kinds += value.split(QLatin1Char(','));
        for (const QString& kind : kinds) {
            if (kind != QLatin1String("preview") && kind != QLatin1String("still") &&
                !QFileInfo(kind).isFile()) {
                result.exitCode = 2;
                result.message =
                    program + QStringLiteral(": no such picture file: ") + kind + QLatin1Char('\n');
                return result;
            }
        }
        result.virtualCameras = virtualCameraList(kinds);
    }
    return result;
}
