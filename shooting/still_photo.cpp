#include "shooting/still_photo.h"

#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "shooting/merge_pair.h"
#include "shooting/photo_publishing.h"

#include <QCoreApplication>
#include <QStringList>
#include <mutex>

namespace {

// Photos reported by the library and not yet delivered. The done flag is set
// under the same lock, so whoever sees the flag and then takes the lock finds
// the photo here.
std::mutex g_arrivedLock;
QStringList g_arrivedPhotos;

// GUI thread only.
bool g_stillShotFailed = false;

} // namespace

int OnStillPhoto(const char* path) {
    {
        const std::lock_guard lock(g_arrivedLock);
        g_bShotDone = 1;
        g_arrivedPhotos.append(path ? QString::fromLocal8Bit(path) : QString());
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (CTestPixolancerDlg* dialog = g_pMainDlg)
                DeliverStillPhotos(*dialog);
        },
        Qt::QueuedConnection);
    return 0;
}

void DeliverStillPhotos(CTestPixolancerDlg& dialog) {
    QStringList photos;
    {
        const std::lock_guard lock(g_arrivedLock);
        photos.swap(g_arrivedPhotos);
    }
    for (const QString& path : std::as_const(photos)) {
        if (!PhotoArrived(0, path)) {
            g_stillShotFailed = true;
            ShowShotStatus(dialog, kShotFailedText);
        } else if (!(g_bMergeMode ? AddMergeShot(dialog, path) : PublishPhoto(dialog, path))) {
            g_stillShotFailed = true;
        }
    }
}

void BeginStillShot() {
    g_stillShotFailed = false;
}

bool StillShotFailed() {
    return g_stillShotFailed;
}
