// Timer 1: waits about 12 seconds for a still photo, announces it, and ends
// the dialog when the calling program asked for the shot, with or without it.
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "shooting/photo_publishing.h"
#include "shooting/still_photo.h"

void CTestPixolancerDlg::OnTimer(int id) {
    if (id != kStillTimer)
        return;
    const bool givenUp = ++g_nTimerTicks > kStillTimerMaxTicks;
    if (givenUp) {
        g_nTimerTicks = 0;
        KillTimer(kStillTimer);
    }
    // Tested on the last tick too: a photo reported then is still announced.
    if (g_bShotDone == 0) {
        // A user keeps the window and "Shooting......"; a caller that asked
        // for the shot is never left waiting.
        if (givenUp && g_bCloseAfterShot) {
            ShowShotStatus(*this, kShotFailedText);
            OnOK();
        }
        return;
    }
    g_nTimerTicks = 0;
    KillTimer(kStillTimer);
    // Announced, and the dialog ended, only once the photo is published.
    DeliverStillPhotos(*this);
    if (!StillShotFailed())
        ShowShotStatus(*this, kShotCompleteText);
    if (g_bCloseAfterShot)
        OnOK();
}
