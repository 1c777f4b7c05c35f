// The gallery's thumbnails: a photograph scaled down with its proportions
// kept, centred on a white square inside a one-pixel grey frame.
#pragma once

#include "jpeg/jpeg_codec.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

// Where a photograph of `photo` size goes on an edge x edge thumbnail.
struct ThumbnailLayout {
    // The photograph fitted into the square: the longer side becomes the edge,
    // the shorter one keeps the proportion, rounded down.
    QSize scaled;
    // Where the photograph is drawn: centred, 2 pixels in from the scaled
    // size on every side, and at least 1 x 1 so that a sliver still shows.
    QRect drawn;
};
ThumbnailLayout LayOutThumbnail(QSize photo, int edge);

// A photograph as the thumbnail maker decodes it.
struct DecodedPhoto {
    QSize size;    // the photograph's own size
    QImage pixels; // null when the data is no picture; may be smaller than `size`
};

// Memory one thread keeps between thumbnails, so that neither the file's
// bytes nor the decoded photograph cost fresh pages every time.
struct PhotoScratch {
    std::vector<std::uint8_t> fileBytes;
    pixolancer::PixelBuffer pixels;
};

// Files larger than this are not read (a photograph of the station is a few MB).
constexpr std::size_t kMaxPhotoFileBytes = std::size_t(512) << 20;

// Decodes bytes that stay the caller's. JPEG data is decoded at the smallest
// DCT scale that still covers the photograph's place on a fitEdge square
// (fitEdge 0: full size), into `pixels`, which the result borrows; other
// formats that Qt reads are decoded whole into memory of their own.
DecodedPhoto LoadImageFromMemory(quint32 size, const uchar* bytes, int fitEdge,
                                 pixolancer::PixelBuffer& pixels);

// Reads the file whole with one read, closes it, and decodes it as above;
// nothing when it is missing, empty, too large, unreadable or no picture.
DecodedPhoto LoadImageFromFile(const QString& path, int fitEdge, PhotoScratch& scratch);

// The framed edge x edge square (RGB888, no alpha) of the photograph in the
// file; a file that gives no picture gets the frame with a grey cross instead,
// so that every file still has its thumbnail. No handle on the file stays open.
QImage CreateThumbnail(const QString& path, int edge);
