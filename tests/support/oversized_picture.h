// A real JPEG file whose frame header states a size it does not have: what
// a damaged or hostile file claims costs it a few bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

inline QByteArray jpegStatingSize(int width, int height) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    // The baseline frame header: FF C0, length, precision, height, width.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
    return jpeg;
}
