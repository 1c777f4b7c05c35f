// ombralens-shoot's command line: its own time-out and the station options
// it passes on to a station it starts.
#pragma once

#include "app/command_line.h"

#include <QStringList>
#include <optional>

struct ShootCommandLine {
    CommandLine answer; // exitCode set: end at once
    std::optional<int> timeoutSeconds;
    QStringList stationArguments;
};

ShootCommandLine readShootCommandLine(const QStringList& arguments);
