/*
 * Asks Qt for both paths afresh on each call; when the documents folder is unusable, it reports
 * that on stderr and returns an empty string.
 */
#include "settings/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

QString GetDocumentsDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // On a fresh Linux account the folder may not exist yet.
    if (dir.isEmpty() || QDir(dir).isRoot() || !QDir().mkpath(dir)) {
        std::fprintf(stderr, "Ombralens: no documents folder (%s); nothing is stored there\n",
                     dir.isEmpty() ? "none configured" : qUtf8Printable(dir));
        return {};
    }
    return dir;
}

QString GetModuleDir() {
    // Qt needs the application object to exist before this call.
    return QCoreApplication::applicationDirPath();
}
