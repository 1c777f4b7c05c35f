/*
 * Hands the run's result over as a four-byte file and clears away the one from an earlier run.
 * Failures are reported on stderr only; callers get no sign of them.
 */
#include "settings/result_file.h"

#include "settings/folders.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cstdio>

namespace {

QString resultPath() {
    const QString documents = GetDocumentsDir();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/CFGFile.bin");
}

} // namespace

void WriteResultFile(int code) {
    const QString path = resultPath();
    if (path.isEmpty()) {
        std::fprintf(stderr, "ombralens: no documents folder, CFGFile.bin not written\n");
        return;
    }
    // QSaveFile writes to a temporary file and renames it in commit(), so a reader does not find
    // half a result. Code 1 is stored as the bytes 01 00 00 00.
    QSaveFile file(path);
    const qint32 littleEndian = qToLittleEndian<qint32>(code);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(&littleEndian), 4) != 4 || !file.flush() ||
        !file.commit()) {
        std::fprintf(stderr, "ombralens: cannot write %s: %s\n", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
    }
}

void RemoveResultFile() {
    const QString path = resultPath();
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        std::fprintf(stderr, "ombralens: cannot remove the old %s\n", qPrintable(path));
}
