// The gallery list: one row per photograph of this run, in the order they
// were added. Row p, path p in g_arrGalleryFiles and thumbnail p in
// m_imageList always belong together. Every handler here runs on the GUI
// thread; photographs from other threads reach AddImageToGallery through it.
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "gallery/gallery_row.h"
#include "gallery/photo_opener.h"
#include "gallery/thumbnail.h"
#include "settings/capture_register.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QThread>
#include <memory>

namespace {

GalleryRow* rowAt(QListWidget& list, int position) {
    return static_cast<GalleryRow*>(list.item(position));
}

} // namespace

void CTestPixolancerDlg::AddImageToGallery(QString path) {
    Q_ASSERT(QThread::currentThread() == thread());
    g_arrGalleryFiles.append(path);
    g_nNewItemIndex = int(g_arrGalleryFiles.size()) - 1;

    // Kept in the thumbnail's own 24-bit format: a 32-bit copy would cost a
    // third more for every photograph of the run.
    m_imageList.append(
        QPixmap::fromImage(CreateThumbnail(path, g_nThumbSize), Qt::NoFormatConversion));

    auto row = std::make_unique<GalleryRow>(m_imageList, g_nNewItemIndex);
    GalleryRow* added = row.get();
    m_listImages->insertItem(g_nNewItemIndex, row.release()); // the list owns it now
    m_listImages->scrollToItem(added, QAbstractItemView::EnsureVisible);
}

void CTestPixolancerDlg::OnNMDblclkListImages(int item) {
    if (item < 0 || item >= m_listImages->count())
        return;
    const QString path = g_arrGalleryFiles.value(item);
    if (QFileInfo::exists(path))
        OpenPhoto(path);
}

void CTestPixolancerDlg::OnBnClickedSelectAll() {
    g_bSelectAllState = !g_bSelectAllState;
    for (int i = 0; i < g_arrGalleryFiles.size(); ++i) {
        QListWidgetItem* row = m_listImages->item(i);
        row->setCheckState(g_bSelectAllState ? Qt::Checked : Qt::Unchecked);
        row->setSelected(g_bSelectAllState);
    }
}

void CTestPixolancerDlg::OnBnClickedDelete() {
    QList<int> checked;
    for (int i = 0; i < g_arrGalleryFiles.size(); ++i)
        if (m_listImages->item(i)->checkState() == Qt::Checked)
            checked.append(i);

    // From the highest position down, so that no removal moves a position
    // still waiting.
    for (auto p = checked.crbegin(); p != checked.crend(); ++p) {
        const int position = *p;
        delete m_listImages->takeItem(position); // taken rows are ours to delete
        m_imageList.removeAt(position);

        const QString path = g_arrGalleryFiles.at(position);
        if (QFileInfo::exists(path)) {
            // A file that cannot be deleted (say, held by another program)
            // still leaves the gallery and the register; it stays on disk.
            QFile::remove(path);
            RemoveFromRegister(path);
        }
        g_arrGalleryFiles.removeAt(position);

        for (int later = position; later < m_listImages->count(); ++later) {
            GalleryRow* row = rowAt(*m_listImages, later);
            row->setImageIndex(row->imageIndex() - 1);
        }
    }
}
