/*
 * Turns a file or a block of bytes into pixels for the thumbnail maker. LoadImageFromFile reads
 * into the scratch memory and passes on to LoadImageFromMemory, where JPEG data takes the reader
 * that can scale while decoding and the rest goes to Qt.
 */
#include "gallery/thumbnail.h"

#include <QByteArrayView>
#include <QFile>
#include <bit>

namespace {

// libjpeg's Bgrx bytes are QImage::Format_RGB32 only in little-endian order.
static_assert(std::endian::native == std::endian::little);

bool isJpeg(quint32 size, const uchar* bytes) {
    return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

} // namespace

DecodedPhoto LoadImageFromMemory(quint32 size, const uchar* bytes, int fitEdge,
                                 pixolancer::PixelBuffer& pixels) {
    if (bytes == nullptr || size == 0) {
        return {};
    }
    if (!isJpeg(size, bytes)) {
        QImage image = QImage::fromData(QByteArrayView(bytes, size));
        return {image.size(), image};
    }
    pixolancer::JpegReader reader;
    int width = 0;
    int height = 0;
    if (!reader.readSize(bytes, size, &width, &height)) {
        return {};
    }
    const QSize photo(width, height);
    const QSize wanted = fitEdge > 0 ? LayOutThumbnail(photo, fitEdge).scaled : QSize(0, 0);
    if (!reader.decode(bytes, size, wanted.width(), wanted.height(), pixolancer::PixelOrder::Bgrx,
                       pixels)) {
        return {};
    }
    // The image only points into pixels, so it must be gone before that buffer is resized or
    // decoded into again.
    const uchar* borrowed = pixels.bytes.data();
    return {photo, QImage(borrowed, pixels.width, pixels.height, qsizetype(pixels.stride),
                          QImage::Format_RGB32)};
}

DecodedPhoto LoadImageFromFile(const QString& path, int fitEdge, PhotoScratch& scratch) {
    if (!pixolancer::readWholeFile(QFile::encodeName(path).toStdString(), scratch.fileBytes,
                                   kMaxPhotoFileBytes)) {
        return {};
    }
    // The cap of 512 MiB keeps the size well inside 32 bits.
    return LoadImageFromMemory(quint32(scratch.fileBytes.size()), scratch.fileBytes.data(), fitEdge,
                               scratch.pixels);
}
