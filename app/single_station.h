// One station per user. The first start listens on the station socket (in
// the user's runtime folder) from early in start-up; a later start finds it
// there, asks it to come to the front and ends without touching any file.
// Every connection a peer makes stays open until the station's process
// exits, so a peer learns of the end of the run by reading end-of-file; a
// peer that sends the line "raise" brings the window to the front.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QLocalServer;
class QWidget;

class StationListener : public QObject {
    Q_OBJECT

public:
    // Listens when no other station runs; nullptr, with a message on stderr,
    // when one does (it was asked to come to the front). A socket file left
    // by a station that crashed is taken over. GUI thread, after the
    // QApplication exists.
    static std::unique_ptr<StationListener> claim();
    ~StationListener() override;

    // The window that "raise" brings to the front, once it exists.
    void setWindow(QWidget* window);

private:
    StationListener() = default;
    void accept();

    std::unique_ptr<QLocalServer> m_server;
    QPointer<QWidget> m_window;
};
