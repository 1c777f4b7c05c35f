/*
 * Checks that a capture left a file, then records it in the register and the gallery, in that
 * order, so a failed registration returns before the gallery is touched.
 */
#include "shooting/photo_publishing.h"

#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "settings/capture_register.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

bool PhotoArrived(int captureStatus, const QString& path) {
    return captureStatus == 0 && !path.isEmpty() && QFileInfo(path).isFile();
}

bool PublishPhoto(CTestPixolancerDlg& dialog, const QString& path) {
    if (!AddToRegister(path)) {
        ShowShotStatus(dialog, kShotFailedText);
        return false;
    }
    dialog.AddImageToGallery(path);
    // Takes the last gallery file's row as the new one; item() gives null for a row out of range.
    if (QListWidgetItem* item = dialog.m_listImages->item(int(g_arrGalleryFiles.size()) - 1)) {
        item->setCheckState(Qt::Checked);
        item->setSelected(true);
    }
    return true;
}

void ShowShotStatus(CTestPixolancerDlg& dialog, const QString& text) {
    dialog.m_staticShooting->setText(text);
    dialog.m_staticShooting->setVisible(true);
}
