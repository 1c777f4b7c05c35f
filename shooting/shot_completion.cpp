// Timer 1: waits about 12 seconds for a still photo, announces it, and ends
// the dialog when the calling program asked for the shot.
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "shooting/photo_publishing.h"
#include "shooting/still_photo.h"

void CTestPixolancerDlg::OnTimer(int id) {
    if (id != kStillTimer)
        return;
    if (++g_nTimerTicks > kStillTimerMaxTicks) {
        // Given up: the label keeps "Shooting......".
        g_nTimerTicks = 0;
        KillTimer(kStillTimer);
    }
    // Tested on the last tick too: a photo reported then is still announced.
    if (g_bShotDone == 0)
        return;
    g_nTimerTicks = 0;
    KillTimer(kStillTimer);
    // Announced, and the dialog ended, only once the photo is published.
    DeliverStillPhotos(*this);
    if (!StillShotFailed())
        ShowShotStatus(*this, kShotCompleteText);
    if (g_bCloseAfterShot)
        OnOK();
}
