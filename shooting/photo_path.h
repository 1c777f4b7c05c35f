// Where a photograph goes: the photo folder, a name made of the local date
// and time, and the 8-bit copy of a path that the capture library takes.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// g_strImageDir + "/" + date part + time part + suffix (".jpg", or "ok.jpg"
// for a merged picture), the time read once, now.
QString MakePhotoPath(const QString& suffix);

// The same for the given local time. Month, day, hour, minute and second have
// no leading zeros; the milliseconds take three characters, padded with
// blanks. The format can repeat (1 November and 11 January read alike), so a
// name already on disk gets "_2", "_3", ... just before the suffix.
QString MakePhotoPath(const QString& suffix, const QDateTime& localTime);

// The path in the locale's 8-bit encoding, as the capture library reads it.
QByteArray WideToAnsi(const QString& text);
