// State the dialog shares with the trigger-polling thread and the capture
// library's still-photo callback. Whatever another thread touches is atomic;
// the rest is touched only on the GUI thread.
#pragma once

#include "settings/settings_file.h" // g_strSetIniPath

#include <QString>
#include <QStringList>
#include <atomic>
#include <ctime>

class CTestPixolancerDlg;

extern std::atomic<CTestPixolancerDlg*> g_pMainDlg;
extern QString g_strImageDir;
extern int g_nThumbSize;
extern int g_nDpiX;
extern int g_nDpiY;
extern QStringList g_arrGalleryFiles;
extern QStringList g_arrMergeShots;
extern std::atomic<bool> g_bDeviceOpen;
extern std::atomic<bool> g_bStillCallbackMode;
extern bool g_bMergeMode;
extern int g_nMergeDirection;
extern int g_nMergeShotCount;
extern std::atomic<bool> g_bCloseAfterShot;
extern std::atomic<int> g_bShotDone;
extern int g_nTimerTicks;
extern int g_nRotateAngle;
extern bool g_bSelectAllState;
extern int g_nNewItemIndex;
extern int g_nCfgFileCode;
// When this run began: a PHOTO=1 from before it is stale.
extern timespec g_runStart;

// Back to the values the process starts with (tests run several dialogs).
void ResetSharedState();
