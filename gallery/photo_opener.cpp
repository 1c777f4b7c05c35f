#include "gallery/photo_opener.h"

#include <QDesktopServices>

namespace {

PhotoOpener& opener() {
    static PhotoOpener current;
    return current;
}

} // namespace

void OpenPhoto(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url); // the viewer's failure is its own to show
}

void SetPhotoOpener(PhotoOpener replacement) {
    opener() = std::move(replacement);
}
