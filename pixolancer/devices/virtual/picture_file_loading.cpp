/*
 * Turns a picture file, or its bytes, into a BGR matrix that owns its pixels, or into an empty
 * matrix with a problem text. The path version checks and reads the file, then passes the bytes
 * on; their first two bytes, not the file's name, choose between the JPEG reader and Qt. Either
 * way a size stated in the header is held against the pixel limit before decoding.
 */
#include "picture_file_loading.h"

#include "jpeg/jpeg_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <limits>
#include <vector>

namespace pixolancer {

namespace {

const QString kTooLarge = QStringLiteral("picture too large (more than 100 megapixels)");
const QString kUnreadable = QStringLiteral("not a picture that can be read");

// Multiplied as size_t: 65500 x 65500 is about 4.29 billion, past a 32-bit int. Exactly
// 100,000,000 pixels still pass.
bool tooLarge(int width, int height) {
    return std::size_t(width) * std::size_t(height) > kMostPicturePixels;
}

bool isJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

PictureFile decodeJpeg(const std::uint8_t* data, std::size_t size) {
    int width = 0;
    int height = 0;
    // Read without a limit, because a limited reader also returns false for a large picture and
    // the two problems could not be told apart.
    if (!JpegReader(std::numeric_limits<std::size_t>::max()).readSize(data, size, &width, &height))
        return {{}, kUnreadable};
    if (tooLarge(width, height))
        return {{}, kTooLarge};
    PixelBuffer pixels;
    if (!JpegReader().decode(data, size, 0, 0, PixelOrder::Bgr, pixels))
        return {{}, kUnreadable};
    const cv::Mat wrapped(pixels.height, pixels.width, CV_8UC3, pixels.bytes.data(), pixels.stride);
    return {wrapped.clone(), {}};
}

// The size is looked at before decoding, so that a header stating a huge
// picture costs no memory; Qt's own limit is raised to what the library's
// limit needs at four bytes a pixel.
PictureFile decodeOther(const std::uint8_t* data, std::size_t size) {
    if (size > std::size_t(std::numeric_limits<qsizetype>::max()))
        return {{}, kUnreadable};
    // Borrows the caller's bytes without copying, so they must stay in place until the reader is
    // done.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // 400,000,000 bytes shifted down give 381 MiB; the one added makes up for the fraction cut
    // off.
    reader.setAllocationLimit(int((kMostPicturePixels * 4) >> 20) + 1);
    const QSize stated = reader.size();
    if (stated.isValid() && tooLarge(stated.width(), stated.height()))
        return {{}, kTooLarge};
    QImage image = reader.read();
    if (image.isNull())
        return {{}, kUnreadable};
    // Checked again because a format may state no size before it is decoded.
    if (tooLarge(image.width(), image.height()))
        return {{}, kTooLarge};
    image.convertTo(QImage::Format_BGR888);
    if (image.isNull()) // no memory for the conversion
        return {{}, kUnreadable};
    // QImage pads rows to four bytes (5 pixels take 16, not 15), hence the explicit stride. The
    // clone outlives the image.
    const cv::Mat wrapped(image.height(), image.width(), CV_8UC3, image.bits(),
                          std::size_t(image.bytesPerLine()));
    return {wrapped.clone(), {}};
}

} // namespace

PictureFile loadPictureFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, QStringLiteral("no such picture file")};
    if (!info.isFile())
        return {{}, QStringLiteral("not a regular file")};
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(QFile::encodeName(path).toStdString(), bytes))
        return {{}, info.size() == 0 ? kUnreadable : QStringLiteral("picture file cannot be read")};
    return decodePictureFile(bytes.data(), bytes.size());
}

PictureFile decodePictureFile(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0)
        return {{}, kUnreadable};
    return isJpeg(data, size) ? decodeJpeg(data, size) : decodeOther(data, size);
}

} // namespace pixolancer
