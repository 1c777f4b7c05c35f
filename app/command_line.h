// The command lines of the station and of ombralens-shoot, read before any
// application object exists: --help, --version and a mistyped option then
// work without a display.
#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

struct CommandLine {
    // Set when the process is to end at once with this status, after
    // printing `message` (to stdout for 0, else to stderr).
    std::optional<int> exitCode;
    QString message;
    // The virtual cameras asked for, as the capture library takes them:
    // "preview", "still", "sequence" or a picture file's absolute path,
    // comma-separated.
    std::optional<QString> virtualCameras;
    // Automatic shooting switched on for this run only.
    bool autoShoot = false;
};

// `arguments` as main() gets them, the program's name first. Qt's own
// options (-platform offscreen and the like) are passed over: the
// application takes them itself.
CommandLine readCommandLine(const QStringList& arguments);

// The station's option that ombralens-shoot passes on.
QCommandLineOption virtualCameraOption();

// Parses `arguments` with `parser`, to which it adds --help and --version
// first. Fills `line` and returns false when the command is to end at once:
// help or version asked for (status 0), or an option error or a stray
// argument (status 2, with the usage).
bool parseCommandLine(QCommandLineParser& parser, QStringList arguments, CommandLine& line);
