// Gallery handlers; filled in with the gallery list.
#include "app/CTestPixolancerDlg.h"

void CTestPixolancerDlg::AddImageToGallery(QString) {}
void CTestPixolancerDlg::OnNMDblclkListImages(int) {}
void CTestPixolancerDlg::OnBnClickedSelectAll() {}
void CTestPixolancerDlg::OnBnClickedDelete() {}
