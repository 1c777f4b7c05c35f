// Shooting handlers; filled in with the shooting command.
#include "app/CTestPixolancerDlg.h"
#include "shooting/photo_trigger.h"
#include "shooting/still_photo.h"

// Ignores the path and returns 0, as the delivering callback does.
int OnStillPhoto(const char*) { return 0; }
// Starts no thread, so m_thread is not joinable and the defaulted destructor may destroy it
// without a join.
PhotoTrigger::PhotoTrigger(CTestPixolancerDlg*) {}
PhotoTrigger::~PhotoTrigger() = default;
void CTestPixolancerDlg::OnShoot() {}
void CTestPixolancerDlg::OnBnClickedImageMerge() {}
void CTestPixolancerDlg::OnBnClickedLevel() {}
void CTestPixolancerDlg::OnBnClickedVertical() {}
void CTestPixolancerDlg::OnTimer(int) {}
void CTestPixolancerDlg::OnBnClickedSubmit() {}
