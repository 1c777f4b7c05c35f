/*
 * Turns a comma-separated text into cameras, in the order of its entries, not yet started. Three
 * fixed words give built-in pictures; other text is taken as a picture's path. Empty entries and
 * pictures that fail to load are skipped, so the result may be shorter than the list.
 */
#include "virtual_camera_list.h"

#include "devices/virtual/document_picture.h"
#include "devices/virtual/file_picture.h"
#include "devices/virtual/page_sequence.h"
#include "devices/virtual/picture_file_loading.h"

#include <QFileInfo>
#include <QString>
#include <cstdlib>

namespace pixolancer {

namespace {

std::unique_ptr<CaptureDevice> documentCamera(bool stillPin) {
    return std::make_unique<VirtualCamera>(
        stillPin ? "Virtual document camera (still)" : "Virtual document camera", stillPin,
        documentCameraResolutions(), std::make_unique<DocumentPicture>());
}

std::unique_ptr<CaptureDevice> pictureCamera(const QString& path) {
    PictureFile file = loadPictureFile(path);
    if (file.bgr.empty())
        return nullptr;
    // Taken before the move below, which leaves the matrix empty. It becomes the camera's only
    // resolution, so start() refuses others.
    const Resolution size{file.bgr.cols, file.bgr.rows};
    auto picture = std::make_unique<FilePicture>(std::move(file.bgr));
    return std::make_unique<VirtualCamera>(QFileInfo(path).fileName().toStdString(), false,
                                           std::vector<Resolution>{size}, std::move(picture));
}

} // namespace

std::vector<std::unique_ptr<CaptureDevice>> virtualCameras(std::string_view kinds) {
    std::vector<std::unique_ptr<CaptureDevice>> cameras;
    // The length is passed because a string_view need not end in NUL. Commas split everywhere, so
    // a path containing one cannot be given.
    const QStringList entries =
        QString::fromLocal8Bit(kinds.data(), static_cast<qsizetype>(kinds.size())).split(',');
    for (const QString& entry : entries) {
        const QString kind = entry.trimmed();
        std::unique_ptr<CaptureDevice> camera;
        if (kind.isEmpty())
            continue;
        // Case matters: "Preview" would be looked up as a file.
        if (kind == "preview")
            camera = documentCamera(false);
        else if (kind == "still")
            camera = documentCamera(true);
        else if (kind == "sequence")
            camera = std::make_unique<VirtualCamera>(
                "Virtual document camera (sequence)", false, sequenceCameraResolutions(),
                std::make_unique<PageSequence>(standardSequence()));
        else
            camera = pictureCamera(kind);
        if (camera)
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::vector<std::unique_ptr<CaptureDevice>> virtualCamerasFromEnvironment() {
    const char* kinds = std::getenv(kVirtualCamerasVariable);
    // An unset variable gives null, which must not become a string_view; an empty one gives no
    // cameras either.
    return kinds ? virtualCameras(kinds) : std::vector<std::unique_ptr<CaptureDevice>>{};
}

} // namespace pixolancer
