// Still-pin photographs: the capture library's callback, and their delivery
// on the GUI thread.
#pragma once

class CTestPixolancerDlg;

// Timer 1 waits for a still photo: a tick every 100 ms, given up after 120.
constexpr int kStillTimer = 1;
constexpr int kStillTimerMs = 100;
constexpr int kStillTimerMaxTicks = 120;

// Called by the library, on a thread of its own, once per finished still
// photo. Sets g_bShotDone, then hands the photograph to the GUI thread.
int OnStillPhoto(const char* path);

// GUI thread: publishes each still photo that has arrived, or takes it into
// the merged pair. A photo without its file is not published; the status
// label says so. Safe to call at any time; photos are delivered once.
void DeliverStillPhotos(CTestPixolancerDlg& dialog);

// GUI thread: a still capture begins; forgets earlier failures.
void BeginStillShot();
// GUI thread: whether a still photo arrived without its file since then.
bool StillShotFailed();
