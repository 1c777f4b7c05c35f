// Opens a gallery photograph with the desktop's viewer for its type, through
// a file URL: no shell ever sees the path.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

using PhotoOpener = std::function<void(const QUrl&)>;

void OpenPhoto(const QString& path);

// Replaces how photographs are opened (tests); an empty opener restores the
// desktop's.
void SetPhotoOpener(PhotoOpener opener);
