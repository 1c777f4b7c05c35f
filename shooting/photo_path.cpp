/*
 * Builds a photograph's full path from g_strImageDir, the parts of a local time and a suffix, then
 * counts a copy number up until no such file exists.
 */
#include "shooting/photo_path.h"

#include "app/shared_state.h"

#include <QFileInfo>

QString MakePhotoPath(const QString& suffix) {
    return MakePhotoPath(suffix, QDateTime::currentDateTime());
}

QString MakePhotoPath(const QString& suffix, const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QString stem =
        g_strImageDir + u'/' +
        QString::asprintf("%4d%d%d%d%d%d%3d", date.year(), date.month(), date.day(), time.hour(),
                          time.minute(), time.second(), time.msec());
    QString path = stem + suffix;
    // 2024-3-5 at 9:07:03.045 gives "202435973 45.jpg"; if taken, "202435973 45_2.jpg".
    for (int copy = 2; QFileInfo::exists(path); ++copy)
        path = stem + u'_' + QString::number(copy) + suffix;
    return path;
}

QByteArray WideToAnsi(const QString& text) {
    return text.toLocal8Bit();
}
