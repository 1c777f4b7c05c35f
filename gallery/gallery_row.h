// One row of the gallery list: a check box and the thumbnail that its image
// index points at in the dialog's image list, with no text.
#pragma once

#include <QList>
#include <QListWidgetItem>
#include <QPixmap>

class GalleryRow : public QListWidgetItem {
public:
    // Where the image index is kept among the row's data.
    static constexpr int kImageIndexRole = Qt::UserRole;

    // `images` must outlive the row; the dialog owns both.
    GalleryRow(const QList<QPixmap>& images, int imageIndex);

    int imageIndex() const;
    // Repaints the row with the thumbnail at the new index.
    void setImageIndex(int index);

    // The thumbnail is read through the image index, so a row always shows
    // the image its index names.
    QVariant data(int role) const override;

private:
    const QList<QPixmap>& m_images;
};
