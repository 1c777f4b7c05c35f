// The "Shooting" button: one photograph, by preview capture or still pin.
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "shooting/merge_pair.h"
#include "shooting/photo_path.h"
#include "shooting/photo_publishing.h"
#include "shooting/still_photo.h"

bool CTestPixolancerDlg::OnShoot() {
    if (!g_bDeviceOpen)
        return false;
    // Without a documents folder a photograph has no place of its own.
    if (g_strImageDir.isEmpty()) {
        ShowShotStatus(*this, kShotFailedText);
        return false;
    }
    g_bCloseAfterShot = false;
    const QString path = MakePhotoPath(QStringLiteral(".jpg"));

    if (g_bStillCallbackMode) {
        // The photograph arrives later through OnStillPhoto; timer 1 waits for it.
        g_bShotDone = 0;
        g_nTimerTicks = 0;
        BeginStillShot();
        ShowShotStatus(*this, kShootingText);
        if (m_library.CaptureFromStill(WideToAnsi(path).constData(), 0) != 0) {
            KillTimer(kStillTimer);
            ShowShotStatus(*this, kShotFailedText);
            return false;
        }
        SetTimer(kStillTimer, kStillTimerMs);
        return true;
    }

    const int status = m_library.CaptureFromPreview(WideToAnsi(path).constData(), 0);
    if (!PhotoArrived(status, path)) {
        ShowShotStatus(*this, kShotFailedText);
        return false;
    }
    if (g_bMergeMode)
        AddMergeShot(*this, path);
    else
        PublishPhoto(*this, path);
    return true;
}
