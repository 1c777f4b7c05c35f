/*
 * Keeps one ini entry for each file name, with the full path as its value, so adding a photograph
 * of the same name from another folder replaces the earlier path.
 */
#include "settings/capture_register.h"

#include "settings/folders.h"
#include "settings/profile.h"

#include <optional>

namespace {

const QString kSection = QStringLiteral("QORVEX");

QString registerPath() {
    // Without a documents folder this becomes /qorvex.ini, in the filesystem root, where profile
    // refuses to write.
    return GetDocumentsDir() + QStringLiteral("/qorvex.ini");
}

// The photograph's file name, the text after the last '/'; none for a path
// without a folder part.
std::optional<QString> entryName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // -1 means no slash, 0 a file in the root; /a/p.jpg gives p.jpg.
    if (slash <= 0)
        return std::nullopt;
    return path.sliced(slash + 1);
}

} // namespace

bool AddToRegister(QString path) {
    const std::optional<QString> name = entryName(path);
    return name && profile::writeString(registerPath(), kSection, *name, path);
}

void RemoveFromRegister(QString path) {
    if (const std::optional<QString> name = entryName(path))
        profile::deleteKey(registerPath(), kSection, *name);
}

void EmptyRegister() {
    profile::deleteSection(registerPath(), kSection);
}

QStringList RegisteredPhotos() {
    return profile::readSectionValues(registerPath(), kSection);
}
