/*
 * Collects shots in the shared g_arrMergeShots and g_nMergeShotCount until a pair is complete,
 * then merges and publishes it. The check box switches the mode, the two direction buttons set
 * g_nMergeDirection, and the caption of m_btnShoot tells which side comes next. The direction is
 * read only when the pair is merged, so a change between front and back still applies to that
 * pair.
 */
#include "shooting/merge_pair.h"

#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "shooting/photo_path.h"
#include "shooting/photo_publishing.h"

#include <QFile>
#include <QPushButton>
#include <vector>

namespace {
const QString kFrontCaption = QStringLiteral("Frontal shooting");
const QString kBackCaption = QStringLiteral("Reverse shooting");
const QString kSingleCaption = QStringLiteral("Shooting");
constexpr int kMergeGap = 10;
} // namespace

void CTestPixolancerDlg::OnBnClickedImageMerge() {
    if (IsDlgButtonChecked(1016)) {
        g_bMergeMode = true;
        m_btnShoot->setText(kFrontCaption);
    } else {
        // A front shot already taken stays on disk, neither published nor deleted.
        g_arrMergeShots.clear();
        // Otherwise the first shot after switching on again would count as a back.
        g_nMergeShotCount = 0;
        g_bMergeMode = false;
        m_btnShoot->setText(kSingleCaption);
    }
}

void CTestPixolancerDlg::OnBnClickedLevel() {
    if (IsDlgButtonChecked(1017))
        g_nMergeDirection = 1;
}

void CTestPixolancerDlg::OnBnClickedVertical() {
    if (IsDlgButtonChecked(1018))
        g_nMergeDirection = 0;
}

bool AddMergeShot(CTestPixolancerDlg& dialog, const QString& path) {
    ++g_nMergeShotCount;
    if (g_nMergeShotCount == 1) {
        g_arrMergeShots.append(path);
        dialog.m_btnShoot->setText(kBackCaption);
    } else if (g_nMergeShotCount == 2) {
        // Reset before the merge, so that the next shot is a front whether or not this pair could
        // be published.
        g_nMergeShotCount = 0;
        g_arrMergeShots.append(path);
        return FinishMergedPair(dialog);
    }
    return true;
}

bool FinishMergedPair(CTestPixolancerDlg& dialog) {
    CaptureLibrary& library = dialog.library();
    // The library may read the queued paths until the merge returns.
    std::vector<QByteArray> queued;
    queued.reserve(size_t(g_arrMergeShots.size()));
    for (const QString& shot : std::as_const(g_arrMergeShots)) {
        queued.push_back(WideToAnsi(shot));
        library.AddImagePath(queued.back().constData());
    }

    const QString merged = MakePhotoPath(QStringLiteral("ok.jpg"));
    const int status =
        library.MergeImages(WideToAnsi(merged).constData(), g_nMergeDirection, kMergeGap);
    bool published = PhotoArrived(status, merged) && PublishPhoto(dialog, merged);
    if (published) {
        for (const QString& shot : std::as_const(g_arrMergeShots))
            QFile::remove(shot);
    } else {
        // The single shots are the only copies: keep them as photographs.
        published = true;
        // PublishPhoto() stands first so that a failure with the front does not keep the back from
        // being published; one failure makes the result false.
        for (const QString& shot : std::as_const(g_arrMergeShots))
            published = PublishPhoto(dialog, shot) && published;
    }
    g_arrMergeShots.clear();
    dialog.m_btnShoot->setText(kFrontCaption);
    return published;
}
