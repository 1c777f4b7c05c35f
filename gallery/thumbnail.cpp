#include "gallery/thumbnail.h"

#include <QPainter>
#include <QPen>

namespace {

const QColor kFrameColour(169, 169, 169);

// Memory kept past this between thumbnails is given back: a stray huge file
// should not hold on to it for the rest of the run.
constexpr std::size_t kKeptScratchBytes = std::size_t(64) << 20;

// A 2-unit pen centred on the canvas's own outline: the outer half falls off
// the canvas and the inner half covers exactly the outermost row or column of
// pixels on each side.
void drawFrame(QPainter& painter, int edge) {
    painter.setPen(QPen(kFrameColour, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, edge, edge));
}

// A grey cross over the middle of the square, in place of a photograph.
void drawNoPictureMark(QPainter& painter, int edge) {
    painter.setPen(QPen(kFrameColour, 2.0));
    const qreal near = edge * 0.3;
    const qreal far = edge * 0.7;
    painter.drawLine(QPointF(near, near), QPointF(far, far));
    painter.drawLine(QPointF(near, far), QPointF(far, near));
}

void giveBackIfLarge(PhotoScratch& scratch) {
    if (scratch.fileBytes.capacity() > kKeptScratchBytes) {
        std::vector<std::uint8_t>().swap(scratch.fileBytes);
    }
    if (scratch.pixels.bytes.capacity() > kKeptScratchBytes) {
        scratch.pixels = {};
    }
}

} // namespace

QImage CreateThumbnail(const QString& path, int edge) {
    if (edge <= 0) {
        return {};
    }
    thread_local PhotoScratch scratch;
    QImage canvas(edge, edge, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const DecodedPhoto photo = LoadImageFromFile(path, edge, scratch);
    if (photo.pixels.isNull()) {
        drawNoPictureMark(painter, edge);
    } else {
        // One area-averaging resample straight to the drawn size.
        const QRect drawn = LayOutThumbnail(photo.size, edge).drawn;
        painter.drawImage(drawn.topLeft(), photo.pixels.scaled(drawn.size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
    }
    drawFrame(painter, edge);
    painter.end();
    giveBackIfLarge(scratch);
    return canvas;
}
