// Device and resolution lists, and opening the selected device.
#include "app/CTestPixolancerDlg.h"
#include "app/leading_number.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "capture/device_messages.h"
#include "shooting/still_photo.h"

#include <QComboBox>
#include <QList>

// Returns -1, after a message, both when the library reports no device and when no device's name
// could be read.
int CTestPixolancerDlg::FillDeviceList() {
    const int count = m_library.GetDeviceCount();
    if (count < 1) {
        ShowDeviceMessage(QStringLiteral("No device\uFF01"));
        return -1;
    }
    for (int device = 0; device < count; ++device) {
        char name[100] = {};
        if (m_library.GetDeviceName(device, name) == 0) {
            // Ends the text even if the library filled all 100 bytes.
            name[sizeof name - 1] = '\0';
            // The entry keeps its device number: an unreadable name shifts no one.
            m_cbDevice->addItem(QString::fromLocal8Bit(name), device);
        }
    }
    if (m_cbDevice->count() == 0) {
        ShowDeviceMessage(QStringLiteral("No device\uFF01"));
        return -1;
    }
    m_cbDevice->setCurrentIndex(0);
    return 0;
}

int CTestPixolancerDlg::FillResolutionList() {
    // The entry's stored number, not its row: with device 0 unreadable, row 0 holds device 1.
    const int device = m_cbDevice->currentData().toInt();
    int count;
    // Zero means yes here. The flag set in this branch also decides which open call
    // OpenSelectedDevice makes, so this list must be filled before a newly chosen device is
    // opened.
    if (m_library.IsStillPinDevice(device) == 0) {
        g_bStillCallbackMode = true;
        m_library.SetStillPhotoCallBack(OnStillPhoto);
        count = m_library.GetStillResolutionCount(device);
    } else {
        g_bStillCallbackMode = false;
        count = m_library.GetResolutionCount(device);
    }
    if (count < 1)
        return -1;

    QList<int> widths, heights;
    for (int i = 0; i < count; ++i) {
        int width = 0, height = 0;
        const int status = g_bStillCallbackMode ? m_library.GetStillResolution(i, &width, &height)
                                                : m_library.GetResolution(i, &width, &height);
        // Skipping the whole entry keeps both lists and the combo box rows in step, so an index
        // into one fits the others.
        if (status != 0)
            continue;
        widths.append(width);
        heights.append(height);
        m_cbResolution->addItem(QStringLiteral("%1*%2").arg(width).arg(height));
    }

    // The first entry with the greatest height; failing that, the greatest width.
    int choice = 0;
    // The height pass runs last and overrides the width pass. For 3264*1836, 2592*1944, 2048*1944
    // the widths choose row 0, then the heights choose row 1; row 2 only ties, and the strict
    // comparison keeps the earlier row.
    int best = 0;
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > best) {
            best = widths[i];
            choice = i;
        }
    best = 0;
    for (int i = 0; i < heights.size(); ++i)
        if (heights[i] > best) {
            best = heights[i];
            choice = i;
        }
    if (m_cbResolution->count() > 0)
        m_cbResolution->setCurrentIndex(choice);
    return 0;
}

int CTestPixolancerDlg::OpenSelectedDevice() {
    if (g_bDeviceOpen) {
        m_library.CloseDevice();
        g_bDeviceOpen = false;
    }
    // An empty list is not an error: the previous device is already closed, and 0 is returned
    // without a message.
    if (m_cbDevice->count() == 0 || m_cbResolution->count() == 0)
        return 0;

    const int device = m_cbDevice->currentData().toInt();
    const QString text = m_cbResolution->itemText(m_cbResolution->currentIndex());
    const qsizetype star = text.indexOf(u'*');
    // The size is read back from the entry's text: "2592*1944" has its star at 4, giving 2592
    // before it and 1944 after it.
    const int width = leadingNumber(star < 0 ? QStringView(text) : QStringView(text).left(star));
    const int height = star < 0 ? 0 : leadingNumber(QStringView(text).mid(star + 1));

    QWidget* previewBox = GetDlgItem(1002);
    const int status = g_bStillCallbackMode
                           ? m_library.OpenDeviceEx(device, width, height, previewBox, 1)
                           : m_library.OpenDevice(device, width, height, previewBox, 1);
    if (status != 0) {
        g_bDeviceOpen = false;
        ShowDeviceMessage(QStringLiteral("Failed to open camera\uFF01"));
        return -1;
    }
    g_bDeviceOpen = true;
    // Sends the manual crop type again after each successful open while its button is checked.
    if (IsDlgButtonChecked(1023))
        m_library.SetCutType(2);
    return 0;
}

void CTestPixolancerDlg::OnCbnSelchangeDevice() {
    // FillResolutionList only appends, so the old device's sizes must go first.
    m_cbResolution->clear();
    if (g_bDeviceOpen) {
        m_library.CloseDevice();
        g_bDeviceOpen = false;
    }
    if (FillResolutionList() == -1) {
        ShowDeviceMessage(QStringLiteral("Failed to switch camera\uFF01"));
        return;
    }
    OpenSelectedDevice();
}

void CTestPixolancerDlg::OnCbnSelchangeResolution() {
    if (g_bDeviceOpen) {
        g_bDeviceOpen = false;
        m_library.CloseDevice();
    }
    OpenSelectedDevice();
}
