#include "shoot/station_request.h"

#include "settings/settings_file.h"
#include "settings/station_socket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace {

constexpr int kConnectMs = 2000;
// How long a station started for the request may take over its shut-down
// once the time-out has asked it to end.
constexpr int kShutDownMs = 10000;

QString writeRequest() {
    if (WriteSetting(QStringLiteral("PHOTO"), QStringLiteral("1")))
        return {};
    return QStringLiteral("could not write the request into %1").arg(g_strSetIniPath);
}

QString timedOut() {
    return QStringLiteral("timed out waiting for the station");
}

// A connection to the running station's socket; null when none listens.
std::unique_ptr<QLocalSocket> connectToRunningStation() {
    const QString path = StationSocketPath();
    if (path.isEmpty())
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(kConnectMs))
        return nullptr;
    return socket;
}

// The station keeps the connection open until its process ends.
QString waitForTheEnd(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    for (;;) {
        socket.readAll(); // it says nothing a caller needs
        if (socket.state() != QLocalSocket::ConnectedState)
            return {};
        if (deadline.hasExpired())
            return timedOut();
        socket.waitForReadyRead(int(deadline.remainingTime()));
    }
}

// The station beside this program, else the one on the PATH.
QString stationProgram() {
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/ombralens"));
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    return QStandardPaths::findExecutable(QStringLiteral("ombralens"));
}

QString startAndAsk(const QStringList& stationArguments, const QDeadlineTimer& deadline) {
    const QString program = stationProgram();
    if (program.isEmpty())
        return QStringLiteral("the station could not start: no ombralens beside %1 or on the PATH")
            .arg(QCoreApplication::applicationDirPath());

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display the station still serves the request.
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")) &&
        !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    // This program's output is the list of photographs and nothing else.
    station.setStandardOutputFile(QProcess::nullDevice());
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    station.start(program, stationArguments);
    if (!station.waitForStarted())
        return QStringLiteral("the station could not start: %1: %2")
            .arg(program, station.errorString());

    QString failure = writeRequest();
    if (failure.isEmpty() && !station.waitForFinished(int(deadline.remainingTime())) &&
        station.state() != QProcess::NotRunning)
        failure = timedOut();
    if (!failure.isEmpty()) {
        // End it the way a kill does: its settings are stored as on any close.
        station.terminate();
        if (!station.waitForFinished(kShutDownMs))
            station.kill();
        station.waitForFinished();
        return failure + QStringLiteral("; the station started for the request was ended");
    }
    if (station.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("the station crashed");
    if (station.exitCode() != 0)
        return QStringLiteral("the station ended with status %1").arg(station.exitCode());
    return {};
}

} // namespace

QString askStationForOnePhotograph(const QStringList& stationArguments, QDeadlineTimer deadline) {
    if (const std::unique_ptr<QLocalSocket> running = connectToRunningStation()) {
        if (QString failure = writeRequest(); !failure.isEmpty())
            return failure;
        return waitForTheEnd(*running, deadline);
    }
    return startAndAsk(stationArguments, deadline);
}
