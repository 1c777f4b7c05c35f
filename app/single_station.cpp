#include "app/single_station.h"

#include "settings/station_socket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kConnectMs = 1000;

// True when a station answers at `path`; it has been asked to come forward.
bool askRunningStationToRaise(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(kConnectMs);
    return true;
}

} // namespace

std::unique_ptr<StationListener> StationListener::claim() {
    const QString path = StationSocketPath();
    std::unique_ptr<StationListener> listener(new StationListener);
    if (path.isEmpty()) {
        std::fprintf(stderr, "ombralens: no runtime folder; a second station would not be "
                             "noticed\n");
        return listener;
    }
    listener->m_server = std::make_unique<QLocalServer>();
    listener->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Two attempts: a station that starts at the same moment may take the
    // name between our connect and our listen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (askRunningStationToRaise(path)) {
            std::fprintf(stderr,
                         "ombralens: a station is already running for this user (%s); it was "
                         "asked to come to the front\n",
                         qUtf8Printable(path));
            return nullptr;
        }
        // Nobody answered: whatever socket file is there is left from a crash.
        QLocalServer::removeServer(path);
        if (listener->m_server->listen(path)) {
            connect(listener->m_server.get(), &QLocalServer::newConnection, listener.get(),
                    &StationListener::accept);
            return listener;
        }
    }
    std::fprintf(stderr, "ombralens: cannot listen on %s: %s\n", qUtf8Printable(path),
                 qUtf8Printable(listener->m_server->errorString()));
    return listener;
}

StationListener::~StationListener() = default;

void StationListener::setWindow(QWidget* window) {
    m_window = window;
}

void StationListener::accept() {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        // Owned by the server, so it stays open until the process ends.
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            while (peer->canReadLine()) {
                if (peer->readLine().trimmed() == "raise" && m_window && m_window->isVisible()) {
                    m_window->showNormal();
                    m_window->raise();
                    m_window->activateWindow();
                }
            }
        });
    }
}
