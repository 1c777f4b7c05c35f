/*
 * Defines the globals with their starting values and a function that puts them back. Each default
 * is written twice, in its definition and in the reset, so a change to one needs the same change
 * in the other.
 */
#include "app/shared_state.h"

#include "shooting/photo_trigger_start.h"

std::atomic<CTestPixolancerDlg*> g_pMainDlg{nullptr};
QString g_strImageDir;
int g_nThumbSize = 140;
int g_nDpiX = 209;
int g_nDpiY = 209;
QStringList g_arrGalleryFiles;
QStringList g_arrMergeShots;
std::atomic<bool> g_bDeviceOpen{false};
std::atomic<bool> g_bStillCallbackMode{false};
bool g_bMergeMode = false;
int g_nMergeDirection = 0;
int g_nMergeShotCount = 0;
std::atomic<bool> g_bCloseAfterShot{false};
std::atomic<int> g_bShotDone{0};
int g_nTimerTicks = 0;
int g_nRotateAngle = 0;
bool g_bSelectAllState = false;
int g_nNewItemIndex = 0;
int g_nCfgFileCode = 0;
timespec g_runStart = ProcessStartTime();

// Values are stored one after another, so a thread running meanwhile could see old and new ones
// mixed. The dialog pointer is only forgotten, not deleted.
void ResetSharedState() {
    g_pMainDlg = nullptr;
    g_strSetIniPath.clear();
    g_strImageDir.clear();
    g_nThumbSize = 140;
    g_nDpiX = 209;
    g_nDpiY = 209;
    g_arrGalleryFiles.clear();
    g_arrMergeShots.clear();
    g_bDeviceOpen = false;
    g_bStillCallbackMode = false;
    g_bMergeMode = false;
    g_nMergeDirection = 0;
    g_nMergeShotCount = 0;
    g_bCloseAfterShot = false;
    g_bShotDone = 0;
    g_nTimerTicks = 0;
    g_nRotateAngle = 0;
    g_bSelectAllState = false;
    g_nNewItemIndex = 0;
    g_nCfgFileCode = 0;
    g_runStart = ProcessStartTime();
}
