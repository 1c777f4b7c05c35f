/*
 * Blocks the polling thread in poll() on two descriptors: an eventfd that wake() writes from
 * another thread, and an inotify watch on the file's folder. Events go through readEvents(), which
 * notes in m_changing and m_lastChange whether a write is still going on; these two set the next
 * deadline in waitForRead() and answer quietFor(). They have no lock, so only the polling thread
 * may use them.
 */
#include "shooting/photo_trigger_watch.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A writer that keeps the file open gets this long between its writes
// before the file is read anyway.
constexpr auto kSettle = std::chrono::milliseconds(150);

constexpr uint32_t kComplete = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kChanging = IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

int millisecondsUntil(SetIniWatch::Clock::time_point when) {
    // Rounded up: 0.4 ms left becomes 1, since 0 tells waitForRead() that the deadline has passed.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(when - SetIniWatch::Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

SetIniWatch::SetIniWatch(const QString& path)
    : m_name(QFile::encodeName(QFileInfo(path).fileName())),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (path.isEmpty())
        return;
    // The folder, not the file: callers also replace the file by renaming.
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (m_inotify >= 0 && ::inotify_add_watch(m_inotify, folder.constData(),
                                              kComplete | kChanging | IN_ONLYDIR) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
}

SetIniWatch::~SetIniWatch() {
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wake >= 0)
        ::close(m_wake);
}

void SetIniWatch::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

bool SetIniWatch::quietFor(Clock::duration period) const {
    return m_inotify < 0 || (!m_changing && Clock::now() - m_lastChange >= period);
}

bool SetIniWatch::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool complete = false;
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            return complete;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // The watch reports every name in the folder; events without a name concern the folder
            // itself.
            if (event->len == 0 || m_name != event->name)
                continue;
            m_lastChange = Clock::now();
            if (event->mask & kComplete) {
                m_changing = false;
                complete = true;
            } else {
                m_changing = true;
                // The last event decides: a close followed by a new write in the same batch is not
                // complete.
                complete = false;
            }
        }
    }
}

void SetIniWatch::waitForRead(std::chrono::milliseconds pollPeriod) {
    const Clock::time_point tick = Clock::now() + pollPeriod;
    for (;;) {
        // A file being written is read once it settled, not at the tick.
        const Clock::time_point until = m_changing ? m_lastChange + kSettle : tick;
        const int timeout = millisecondsUntil(until);
        if (timeout == 0) {
            m_changing = false;
            return;
        }
        // Without inotify only the first entry is polled, and the second keeps revents at 0.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int ready = ::poll(fds, m_inotify >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count;
            // Reading resets the counter; otherwise the next poll would return at once.
            [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
            return;
        }
        if (ready > 0 && (fds[1].revents & POLLIN) && readEvents())
            return;
    }
}
