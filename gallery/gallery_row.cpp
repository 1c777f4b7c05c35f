/*
 * Gives a list row its thumbnail through the decoration role, looked up by index on each request.
 */
#include "gallery/gallery_row.h"

GalleryRow::GalleryRow(const QList<QPixmap>& images, int imageIndex)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType), m_images(images) {
    setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    setCheckState(Qt::Unchecked);
    setImageIndex(imageIndex);
}

int GalleryRow::imageIndex() const {
    return QListWidgetItem::data(kImageIndexRole).toInt();
}

void GalleryRow::setImageIndex(int index) {
    setData(kImageIndexRole, index);
}

QVariant GalleryRow::data(int role) const {
    if (role == Qt::DecorationRole) {
        const int index = imageIndex();
        // An index past the end draws nothing: during a delete a later row can briefly point
        // beyond the shortened image list.
        return index >= 0 && index < m_images.size() ? QVariant(m_images[index]) : QVariant();
    }
    return QListWidgetItem::data(role);
}
