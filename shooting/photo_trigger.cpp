#include "shooting/photo_trigger.h"

#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "settings/settings_file.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct PhotoTrigger::Wake {
    std::mutex mutex;
    std::condition_variable condition;
    bool stop = false;      // the trigger is being destroyed
    bool changed = false;   // SET.ini or its folder changed since the last read
    bool shotTaken = false; // the GUI thread took the shot and closed, or asked to
};

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(100);
const QString kTriggerKey = QStringLiteral("PHOTO");

// GUI thread: the shot, then in the same step the close, or for a still shot
// the close request that the completion timer honours. Nothing can come
// between them, so a still photo that arrives at once is not missed.
void takeRemoteShot(CTestPixolancerDlg& dialog, PhotoTrigger::Wake& wake) {
    {
        const std::lock_guard lock(wake.mutex);
        if (wake.stop) // the dialog ended before this step came round
            return;
    }
    dialog.OnShoot();
    const bool still = g_bStillCallbackMode;
    if (still)
        g_bCloseAfterShot = true;
    {
        const std::lock_guard lock(wake.mutex);
        wake.shotTaken = true;
    }
    wake.condition.notify_all();
    // Ends like the close box; shut-down destroys the trigger on the way.
    if (!still)
        dialog.reject();
}

// Polls PHOTO every 100 ms, and at once when SET.ini changes, until the
// calling program asks for a photograph; serves that one request and ends.
void PhotoTriggerThread(CTestPixolancerDlg* dialog, std::shared_ptr<PhotoTrigger::Wake> wake) {
    std::unique_lock lock(wake->mutex);
    while (!wake->stop) {
        wake->changed = false;
        lock.unlock();
        const QString value = ReadSetting(kTriggerKey);
        if (value == QLatin1String("NULL")) {
            WriteSetting(kTriggerKey, QStringLiteral("0"));
        } else if (value == QLatin1String("1")) {
            QMetaObject::invokeMethod(
                dialog, [dialog, wake] { takeRemoteShot(*dialog, *wake); }, Qt::QueuedConnection);
            lock.lock();
            wake->condition.wait(lock, [&] { return wake->stop || wake->shotTaken; });
            return;
        }
        lock.lock();
        wake->condition.wait_for(lock, kPollPeriod, [&] { return wake->stop || wake->changed; });
    }
}

// The polling thread's barrier: what throws in a poll (memory running out)
// fails that poll only; the next one comes a poll period later.
void GuardedPhotoTriggerThread(CTestPixolancerDlg* dialog,
                               std::shared_ptr<PhotoTrigger::Wake> wake) {
    for (;;) {
        try {
            PhotoTriggerThread(dialog, wake);
            return;
        } catch (...) {
        }
        std::unique_lock lock(wake->mutex);
        if (wake->condition.wait_for(lock, kPollPeriod, [&] { return wake->stop; }))
            return;
    }
}

} // namespace

PhotoTrigger::PhotoTrigger(CTestPixolancerDlg* dialog)
    : m_wake(std::make_shared<Wake>()), m_watcher(std::make_unique<QFileSystemWatcher>()) {
    // Callers may replace SET.ini by renaming a new file over it: the folder
    // sees that, and the file's own watch is renewed for in-place writes.
    const QString ini = g_strSetIniPath;
    if (!ini.isEmpty()) {
        m_watcher->addPath(QFileInfo(ini).absolutePath());
        if (QFileInfo::exists(ini))
            m_watcher->addPath(ini);
    }
    const auto changed = [watcher = m_watcher.get(), wake = m_wake, ini] {
        if (!ini.isEmpty() && !watcher->files().contains(ini) && QFileInfo::exists(ini))
            watcher->addPath(ini);
        {
            const std::lock_guard lock(wake->mutex);
            wake->changed = true;
        }
        wake->condition.notify_all();
    };
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), changed);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     changed);

    m_thread = std::thread(GuardedPhotoTriggerThread, dialog, m_wake);
}

PhotoTrigger::~PhotoTrigger() {
    {
        const std::lock_guard lock(m_wake->mutex);
        m_wake->stop = true;
    }
    m_wake->condition.notify_all();
    m_thread.join();
}
