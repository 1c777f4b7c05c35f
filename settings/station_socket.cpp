/*
 * Looks the runtime folder up afresh on each call and appends a fixed socket name.
 */
#include "settings/station_socket.h"

#include <QStandardPaths>

QString StationSocketPath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/ombralens-station");
}
