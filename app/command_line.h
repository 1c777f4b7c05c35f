// The station's command line, read before the application exists: --help,
// --version and a mistyped option then work without a display.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine {
    // Set when the process is to end at once with this status, after
    // printing `message` (to stdout for 0, else to stderr).
    std::optional<int> exitCode;
    QString message;
    // The virtual cameras asked for, as the capture library takes them:
    // "preview", "still" or a picture file's absolute path, comma-separated.
    std::optional<QString> virtualCameras;
};

// `arguments` as main() gets them, the program's name first. Qt's own
// options (-platform offscreen and the like) are passed over: the
// application takes them itself.
CommandLine readCommandLine(const QStringList& arguments);
