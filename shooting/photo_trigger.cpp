#include "shooting/photo_trigger.h"

#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "shooting/photo_publishing.h"
#include "shooting/photo_trigger_start.h"
#include "shooting/photo_trigger_watch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

struct PhotoTrigger::Wake {
    explicit Wake(const QString& setIni) : watch(setIni) {}
    std::mutex mutex;
    std::condition_variable condition;
    bool stop = false;      // the trigger is being destroyed
    bool shotTaken = false; // the GUI thread took the shot and closed, or asked to
    SetIniWatch watch;
};

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(100);
// A missing PHOTO is written back only once the file has stood still this
// long: a caller writing it in several steps is not interrupted.
constexpr auto kQuietBeforeWriteBack = std::chrono::milliseconds(300);

// GUI thread: the shot, then in the same step the close, or for a still shot
// under way the close request that the completion timer honours. Nothing can
// come between them, so a still photo that arrives at once is not missed. A
// request always ends the run, also when no photograph could be taken.
void takeRemoteShot(CTestPixolancerDlg& dialog, PhotoTrigger::Wake& wake) {
    {
        const std::lock_guard lock(wake.mutex);
        if (wake.stop) // the dialog ended before this step came round
            return;
    }
    // The caller asked for one photograph: with "Image merge" on, the front
    // shot is that photograph.
    g_bMergeMode = false;
    const bool taken = dialog.OnShoot();
    if (!taken)
        ShowShotStatus(dialog, kShotFailedText);
    const bool stillUnderWay = taken && g_bStillCallbackMode;
    if (stillUnderWay)
        g_bCloseAfterShot = true;
    {
        const std::lock_guard lock(wake.mutex);
        wake.shotTaken = true;
    }
    wake.condition.notify_all();
    // Ends like the close box; shut-down destroys the trigger on the way.
    if (!stillUnderWay)
        dialog.reject();
}

// The request on its way to the GUI thread. The queued step carries nothing
// itself and takes the request under this lock, so that the hand-over is
// ordered by a lock every thread checker sees, not only by Qt's event queue.
std::mutex g_requestLock;
CTestPixolancerDlg* g_requestDialog = nullptr;
std::shared_ptr<PhotoTrigger::Wake> g_requestWake;

void handOver(CTestPixolancerDlg* dialog, const std::shared_ptr<PhotoTrigger::Wake>& wake) {
    {
        const std::lock_guard lock(g_requestLock);
        g_requestDialog = dialog;
        g_requestWake = wake;
    }
    QMetaObject::invokeMethod(
        dialog,
        [] {
            CTestPixolancerDlg* requester = nullptr;
            std::shared_ptr<PhotoTrigger::Wake> requestWake;
            {
                const std::lock_guard lock(g_requestLock);
                requester = g_requestDialog;
                requestWake = std::move(g_requestWake);
            }
            if (requestWake)
                takeRemoteShot(*requester, *requestWake);
        },
        Qt::QueuedConnection);
}

// Reads PHOTO whenever SET.ini is complete, until the calling program asks
// for a photograph; serves that one request and ends. A PHOTO that stays
// missing on a file nobody changes is written back as "0".
void PhotoTriggerThread(CTestPixolancerDlg* dialog, std::shared_ptr<PhotoTrigger::Wake> wake) {
    const QString path = g_strSetIniPath;
    std::optional<profile::FileImage> missingIn; // the file as first seen without PHOTO
    SetIniWatch::Clock::time_point missingSince;
    for (;;) {
        {
            const std::lock_guard lock(wake->mutex);
            if (wake->stop)
                return;
        }
        // A file that is no settings file reads as idle and is never written.
        const std::optional<profile::FileImage> image = profile::readImage(path);
        const std::optional<QString> value =
            image ? profile::valueIn(*image, kTriggerSection, kTriggerKey) : QString();
        if (value == QLatin1String("1")) {
            handOver(dialog, wake);
            std::unique_lock lock(wake->mutex);
            wake->condition.wait(lock, [&] { return wake->stop || wake->shotTaken; });
            return;
        }
        if (!IsTriggerMissing(value)) {
            missingIn.reset();
        } else if (!missingIn || !missingIn->sameAs(*image)) {
            missingIn = image;
            missingSince = SetIniWatch::Clock::now();
        } else if (SetIniWatch::Clock::now() - missingSince >= kQuietBeforeWriteBack &&
                   wake->watch.quietFor(kQuietBeforeWriteBack)) {
            const profile::FileImage seen = *missingIn;
            profile::writeStringIf(
                path, kTriggerSection, kTriggerKey, QStringLiteral("0"),
                [&seen](const profile::FileImage& now) { return now.sameAs(seen); },
                profile::Patience::DontWait);
            missingIn.reset();
        }
        wake->watch.waitForRead(kPollPeriod);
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
    : m_wake(std::make_shared<Wake>(g_strSetIniPath)) {
    m_thread = std::thread(GuardedPhotoTriggerThread, dialog, m_wake);
}

PhotoTrigger::~PhotoTrigger() {
    {
        const std::lock_guard lock(m_wake->mutex);
        m_wake->stop = true;
    }
    m_wake->condition.notify_all();
    m_wake->watch.wake();
    m_thread.join();
    // A request whose step never came round (the dialog went first).
    const std::lock_guard lock(g_requestLock);
    if (g_requestWake == m_wake)
        g_requestWake.reset();
}
