// When the polling thread should read SET.ini: as soon as a writer has
// closed it or renamed a new one into place, once other changes have
// settled, or at the poll period when nothing is being changed. Without
// inotify (some network filesystems) it is the poll period alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

class SetIniWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit SetIniWatch(const QString& path);
    ~SetIniWatch();
    SetIniWatch(const SetIniWatch&) = delete;
    SetIniWatch& operator=(const SetIniWatch&) = delete;

    // Polling thread: waits for the next moment to read, or for wake().
    void waitForRead(std::chrono::milliseconds pollPeriod);
    // Any thread: ends the current or next wait at once.
    void wake();
    // Polling thread: no change of the file seen for `period`. Always true
    // without inotify, where only the file's own times tell.
    bool quietFor(Clock::duration period) const;

private:
    // Reads the queued events; true when the file is complete now.
    bool readEvents();

    QByteArray m_name;
    int m_inotify = -1;
    int m_wake = -1;
    bool m_changing = false; // changed, neither closed nor settled yet
    Clock::time_point m_lastChange{};
};
