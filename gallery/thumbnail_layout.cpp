/*
 * Fits a photograph into the thumbnail square, in whole pixels only.
 */
#include "gallery/thumbnail.h"

#include <algorithm>
#include <cstdint>

ThumbnailLayout LayOutThumbnail(QSize photo, int edge) {
    if (photo.isEmpty() || edge <= 0) {
        return {};
    }
    // Unsigned, product first, quotient rounded down; 64 bits so that no side
    // times the edge can wrap.
    const std::uint64_t width = std::uint64_t(photo.width());
    const std::uint64_t height = std::uint64_t(photo.height());
    const std::uint64_t side = std::uint64_t(edge);
    // For 4000 x 3000 on an edge of 150 the height is 3000 * 150 / 4000 = 112, so the offset is
    // (150 - 112) / 2 = 19 and the drawn part is 146 x 108 at (2, 21).
    const QSize scaled = width < height ? QSize(int(width * side / height), edge)
                                        : QSize(edge, int(height * side / width));
    const int offsetX = (edge - scaled.width()) / 2;
    const int offsetY = (edge - scaled.height()) / 2;
    const QRect drawn(offsetX + 2, offsetY + 2, std::max(scaled.width() - 4, 1),
                      std::max(scaled.height() - 4, 1));
    return {scaled, drawn};
}
