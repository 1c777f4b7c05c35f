// The picture options: each control forwards its value to the capture
// library at once; the library keeps it for the next open.
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"

#include <QLabel>
#include <QSlider>

void CTestPixolancerDlg::OnBnClickedNoCrop() {
    if (IsDlgButtonChecked(1021))
        m_library.SetCutType(0);
}

void CTestPixolancerDlg::OnBnClickedAutoCrop() {
    if (IsDlgButtonChecked(1022))
        m_library.SetCutType(1);
}

void CTestPixolancerDlg::OnBnClickedManualCrop() {
    if (IsDlgButtonChecked(1023))
        m_library.SetCutType(2);
}

void CTestPixolancerDlg::OnBnClickedAutoCutting() {
    m_library.SetCutType(IsDlgButtonChecked(1011) ? 1 : 0);
}

void CTestPixolancerDlg::OnBnClickedDelBgColor() {
    m_library.SetDelBgColor(IsDlgButtonChecked(1012) ? 1 : 0);
}

void CTestPixolancerDlg::OnBnClickedDelBlackEdge() {
    m_library.SetDelBlackEdge(IsDlgButtonChecked(1013) ? 1 : 0);
}

// Runs on every repaint of the slider, so the label and the library follow
// the thumb while it is dragged.
void CTestPixolancerDlg::OnNMCustomdrawQuality() {
    const int quality = m_sliderQuality->value();
    m_library.SetJpgQuality(quality);
    m_staticQuality->setText(QString::number(quality));
}

// The library is always left with compression off.
void CTestPixolancerDlg::OnBnClickedCompression() {
    m_library.SetIsCompressedImage(IsDlgButtonChecked(1026) ? 1 : 0);
    m_library.SetIsCompressedImage(0);
}

void CTestPixolancerDlg::OnBnClickedRotateLeft() {
    if (!g_bDeviceOpen)
        return;
    g_nRotateAngle = (g_nRotateAngle + 3) % 4;
    m_library.SetRotateAngle(g_nRotateAngle);
}

void CTestPixolancerDlg::OnBnClickedRotateRight() {
    if (!g_bDeviceOpen)
        return;
    g_nRotateAngle = (g_nRotateAngle + 1) % 4;
    m_library.SetRotateAngle(g_nRotateAngle);
}

void CTestPixolancerDlg::OnBnClickedFocus() {
    if (g_bDeviceOpen)
        m_library.ManualFocus();
}

void CTestPixolancerDlg::OnBnClickedHardwareSetup() {
    if (g_bDeviceOpen)
        m_library.ShowCameraSettingWindow();
}

// The DPI text is for the calling program only; Submit and shut-down store it.
void CTestPixolancerDlg::OnEnChangeDpi() {}
