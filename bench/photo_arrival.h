// When a photograph appears in a folder, as a calling program sees it: a .jpg
// renamed into the folder or written in it; hidden temporary files do not count.
#pragma once

#include <QFile>
#include <QString>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace bench {

class PhotoArrival {
public:
    using Clock = std::chrono::steady_clock;

    explicit PhotoArrival(const QString& folder) : inotify_(inotify_init1(IN_CLOEXEC)) {
        inotify_add_watch(inotify_, QFile::encodeName(folder).constData(),
                          IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~PhotoArrival() { close(inotify_); }
    PhotoArrival(const PhotoArrival&) = delete;
    PhotoArrival& operator=(const PhotoArrival&) = delete;

    // Waits until `deadline`; false when no photograph came by then.
    bool wait(Clock::time_point deadline, Clock::time_point* seen) {
        alignas(inotify_event) char buffer[4096];
        while (Clock::now() < deadline) {
            pollfd fd{inotify_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            const auto now = Clock::now();
            const ssize_t length = read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
                if (name.endsWith(".jpg") && !name.startsWith('.')) {
                    *seen = now;
                    return true;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    const int inotify_;
};

} // namespace bench
