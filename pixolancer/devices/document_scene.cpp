/*
 * Paints made-up photographs of a paper document lying on a desk and reports where its corners
 * are. renderScene works from back to front in one BGR picture: desk, desk pattern, the flat page
 * warped into place, pen, hand, and last the light and the glare that fall on all of it. The
 * pattern's scale, the page's size and the places of pen and hand follow from the corners. Two
 * random generators come from one seed, one for the desk and one for the page and the lamp; adding
 * or removing a draw changes what is drawn later from the same generator.
 */
#include "document_scene.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

namespace pixolancer {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The sheet's content is drawn in millimetres of an A4 page.
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
constexpr int kSmoothPagesBelow = 1600; // pixels of page height

// Slowly changing fields (desk tone, light) are computed at this size.
cv::Size quarter(cv::Size size) {
    // 1920 x 1080 becomes 480 x 270. The floor of 2 keeps tiny pictures from giving an empty
    // field.
    return {std::max(2, size.width / 4), std::max(2, size.height / 4)};
}

double distance(cv::Point2d a, cv::Point2d b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// --- Page content -----------------------------------------------------------

// Writes glyph-like strokes: from a distance, lines of words; no fonts needed,
// so scenes render the same on any machine and any thread.
class Scribe {
public:
    // Keeps references only: the painter and the generator must outlive the scribe, and every word
    // moves on the generator its caller also uses.
    Scribe(QPainter& painter, std::mt19937& rng) : painter_(painter), rng_(rng) {}

    // One line of words from x0 to at most x1 on `baseline`; returns nothing.
    void line(double x0, double x1, double baseline, double xHeight, double weight,
              const QColor& ink) {
        QPainterPath path;
        double x = x0;
        while (true) {
            // At an x-height of 2.1 a letter is 0.62 * 2.1 = 1.30 wide, so a word of 5 takes 5 *
            // 1.30 * 1.15 = 7.5. xHeight must be positive, or x would not advance and the loop
            // would not end.
            const int letters = pick(2, 9);
            const double letterWidth = 0.62 * xHeight;
            const double wordWidth = letters * letterWidth * 1.15;
            // The first word that does not fit ends the line, with no shorter one tried, so a
            // narrow span may stay blank. How many random numbers a line uses therefore depends on
            // its width.
            if (x + wordWidth > x1)
                break;
            for (int i = 0; i < letters; ++i) {
                glyph(path, x, baseline, letterWidth, xHeight);
                x += letterWidth * 1.15;
            }
            x += letterWidth * 1.1;
        }
        stroke(path, ink, weight);
    }

    // A paragraph: full lines, the last one shorter.
    void paragraph(double x0, double x1, double top, int lines, double xHeight, double pitch,
                   const QColor& ink) {
        for (int i = 0; i < lines; ++i) {
            // The last line takes 30 to 80 percent of the width; a paragraph of one line counts as
            // its own last.
            const double end = i + 1 == lines ? x0 + (x1 - x0) * uniform(0.3, 0.8) : x1;
            line(x0, end, top + pitch * i, xHeight, xHeight * 0.16, ink);
        }
    }

    void stroke(const QPainterPath& path, const QColor& ink, double weight) {
        painter_.setPen(QPen(ink, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng_);
    }

private:
    void glyph(QPainterPath& path, double x, double base, double w, double h) {
        // y grows downwards, so the top of a letter is base minus its height. Each shape starts a
        // subpath of its own, which keeps the letters in the shared path from being joined by
        // lines.
        const double top = base - h;
        switch (pick(0, 6)) {
        case 0: // o
            path.addEllipse(QRectF(x, top, w, h));
            break;
        case 1: // l, with an ascender
            path.moveTo(x + w / 2, base);
            path.lineTo(x + w / 2, base - 1.6 * h);
            break;
        case 2: // n
            path.moveTo(x, base);
            path.lineTo(x, top);
            path.cubicTo(x + w * 0.3, top - h * 0.2, x + w, top, x + w, top + h * 0.4);
            path.lineTo(x + w, base);
            break;
        case 3: // p, with a descender
            path.moveTo(x, top);
            path.lineTo(x, base + 0.55 * h);
            path.addEllipse(QRectF(x, top, w, h * 0.8));
            break;
        case 4: // c
            // Without this move arcTo would draw a line from the previous letter. From 50 degrees
            // over 260 the arc ends at 310, which leaves a gap of 100 degrees facing right.
            path.arcMoveTo(QRectF(x, top, w, h), 50);
            path.arcTo(QRectF(x, top, w, h), 50, 260);
            break;
        case 5: // i
            path.moveTo(x + w / 2, base);
            path.lineTo(x + w / 2, top);
            path.addEllipse(QRectF(x + w / 2 - h * 0.06, top - h * 0.45, h * 0.12, h * 0.12));
            break;
        default: // a
            path.addEllipse(QRectF(x, top + h * 0.3, w * 0.8, h * 0.7));
            path.moveTo(x + w * 0.8, top + h * 0.15);
            path.lineTo(x + w * 0.8, base);
            break;
        }
    }

    QPainter& painter_;
    std::mt19937& rng_;
};

void drawPhoto(QPainter& p, const QRectF& r, std::mt19937& rng) {
    p.save();
    p.setClipRect(r);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(190, 215, 235));
    p.fillRect(r, sky);

    QRadialGradient sun(r.left() + r.width() * 0.72, r.top() + r.height() * 0.25,
                        r.height() * 0.18);
    sun.setColorAt(0, QColor(255, 240, 180));
    sun.setColorAt(1, QColor(255, 240, 180, 0));
    // Beyond its radius the gradient continues in its last, fully transparent colour, so filling
    // the whole rectangle touches only the sun.
    p.fillRect(r, sun);

    const double hillHeight = std::uniform_real_distribution<double>(0.35, 0.5)(rng);
    QLinearGradient grass(r.left(), r.bottom() - r.height() * hillHeight, r.left(), r.bottom());
    grass.setColorAt(0, QColor(90, 140, 60));
    grass.setColorAt(1, QColor(35, 70, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(grass);
    // The ellipse is twice as high as the hill, so only its upper half shows: on a 45 mm photo
    // with a share of 0.4 it starts 18 mm above the bottom and runs 36 mm down.
    p.drawEllipse(QRectF(r.left() - r.width() * 0.3, r.bottom() - r.height() * hillHeight,
                         r.width() * 1.1, r.height() * hillHeight * 2));
    p.setBrush(QColor(50, 85, 40));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.45, r.bottom() - r.height() * 0.32,
                         r.width() * 0.9, r.height() * 0.7));
    // A tree against the sky.
    p.setBrush(QColor(60, 45, 30));
    p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.45, r.width() * 0.03,
                      r.height() * 0.3));
    p.setBrush(QColor(30, 75, 35));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.14, r.top() + r.height() * 0.2, r.width() * 0.19,
                         r.height() * 0.33));
    // Ends the clip first, or the outer half of the border line would be cut away.
    p.restore();
    p.setPen(QPen(QColor(90, 90, 90), 0.3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void drawTable(QPainter& p, Scribe& scribe, const QRectF& r, int rows, int columns) {
    const double rowHeight = r.height() / rows;
    p.fillRect(QRectF(r.left(), r.top(), r.width(), rowHeight), QColor(222, 224, 226));
    p.setPen(QPen(QColor(40, 40, 45), 0.35));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i <= rows; ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * rowHeight),
                   QPointF(r.right(), r.top() + i * rowHeight));
    // The shares add up to 1, so with the 4 columns that drawContent asks for the last upright
    // lands on the right edge; another count would miss it.
    const double widths[] = {0.34, 0.22, 0.2, 0.24};
    double x = r.left();
    for (int c = 0; c <= columns; ++c) {
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        if (c == columns)
            break;
        const double w = r.width() * widths[c % 4];
        for (int i = 0; i < rows; ++i) {
            const double xHeight = rowHeight * (i == 0 ? 0.32 : 0.26);
            const double fill = scribe.uniform(0.35, 0.9);
            scribe.line(x + 2, x + 2 + (w - 4) * fill, r.top() + (i + 0.68) * rowHeight, xHeight,
                        xHeight * (i == 0 ? 0.24 : 0.16), QColor(30, 30, 35));
        }
        x += w;
    }
}

void drawSignature(QPainter& p, const QRectF& r, std::mt19937& rng) {
    std::uniform_real_distribution<double> jitter(-0.25, 0.25);
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.7);
    const int loops = 6;
    for (int i = 0; i < loops; ++i) {
        const double x0 = r.left() + r.width() * i / loops;
        const double x1 = r.left() + r.width() * (i + 1) / loops;
        // Each piece starts where the last one ended. Its first control point lies ahead and near
        // the top, its second behind the start and near the bottom, so the line swings up and then
        // down before moving on.
        path.cubicTo(x0 + r.width() * 0.12, r.top() + r.height() * (0.0 + jitter(rng)),
                     x0 - r.width() * 0.05, r.top() + r.height() * (1.0 + jitter(rng)), x1,
                     r.top() + r.height() * (0.55 + jitter(rng)));
    }
    path.moveTo(r.left() + r.width() * 0.05, r.top() + r.height() * 0.9);
    path.cubicTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.75,
                 r.left() + r.width() * 0.7, r.top() + r.height() * 1.05, r.right(),
                 r.top() + r.height() * 0.8);
    p.setPen(QPen(QColor(35, 45, 140), 0.55, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawContent(QPainter& p, std::mt19937& rng) {
    // The figures are millimetres on a 210 x 297 page with side margins of 18. Scribe and
    // drawPhoto draw from the same generator, so the order of these calls is part of the picture.
    Scribe scribe(p, rng);
    const QColor ink(28, 28, 32);
    const double left = 18, right = 192;
    scribe.line(left, 150, 26, 5.0, 0.9, ink);                  // title
    scribe.line(140, right, 35, 2.2, 0.35, QColor(70, 70, 75)); // date
    scribe.paragraph(left, right, 47, 7, 2.1, 5.4, ink);        // opening text
    scribe.paragraph(left, 122, 92, 8, 2.1, 5.4, ink);          // text beside the photo
    drawPhoto(p, QRectF(130, 86, 62, 45), rng);
    drawTable(p, scribe, QRectF(left, 145, right - left, 54), 6, 4);
    scribe.paragraph(left, right, 213, 5, 2.1, 5.4, ink); // closing text
    drawSignature(p, QRectF(122, 248, 62, 16), rng);
    p.setPen(QPen(QColor(60, 60, 65), 0.3));
    p.drawLine(QPointF(118, 268), QPointF(188, 268));
    scribe.line(130, 176, 274, 1.8, 0.3, QColor(70, 70, 75)); // printed name
    scribe.line(100, 110, 288, 1.6, 0.3, QColor(90, 90, 95)); // page number
}

void drawCard(QPainter& p, Scribe& scribe, std::mt19937& rng) {
    const QColor ink(35, 40, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 170, 215));
    p.drawRect(QRectF(4, 4, 77.6, 9));
    scribe.line(8, 60, 10.5, 3.2, 0.6, QColor(250, 250, 250));
    p.setBrush(QColor(175, 165, 155));
    p.drawRect(QRectF(5, 17, 22, 29));
    drawSignature(p, QRectF(8, 44, 18, 5), rng);
    for (int i = 0; i < 6; ++i)
        scribe.line(31, scribe.uniform(55, 80), 20 + 4.6 * i, 1.6, 0.3, ink);
}

void drawReceipt(QPainter& p, Scribe& scribe, double height) {
    const QColor ink(45, 45, 55);
    scribe.line(18, 62, 12, 3.6, 0.8, ink);
    double y = 24;
    // Items run down to 30 mm above the lower end, which leaves room for the rule and the closing
    // line. At a height of 190 that is 30 items, from 24 to 157.4, and the rule comes at 162.
    while (y < height - 30) {
        scribe.line(6, scribe.uniform(30, 50), y, 1.7, 0.3, ink);
        scribe.line(58, 74, y, 1.7, 0.3, ink);
        y += 4.6;
    }
    p.setPen(QPen(ink, 0.3, Qt::DashLine));
    p.drawLine(QPointF(6, y), QPointF(74, y));
    scribe.line(6, 40, y + 8, 2.6, 0.6, ink);
    scribe.line(52, 74, y + 8, 2.6, 0.6, ink);
}

void drawPassport(QPainter& p, Scribe& scribe, std::mt19937& rng) {
    // Fine guilloche over both pages, the fold between them, the data page.
    p.setPen(QPen(QColor(200, 170, 185), 0.2));
    // Each wave is shifted by one radian from the one above, so the lines drift against each other
    // instead of running parallel. They swing 2.5 mm around rows 9.5 mm apart.
    for (int k = 0; k < 12; ++k) {
        QPainterPath wave;
        wave.moveTo(4, 8 + 9.5 * k);
        for (double x = 4; x <= 172; x += 2)
            wave.lineTo(x, 8 + 9.5 * k + 2.5 * std::sin(x / 6 + k));
        p.drawPath(wave);
    }
    QLinearGradient fold(85, 0, 91, 0);
    fold.setColorAt(0, QColor(0, 0, 0, 0));
    fold.setColorAt(0.5, QColor(90, 80, 85, 90));
    fold.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(85, 0, 6, 125), fold);
    const QColor ink(40, 40, 50);
    scribe.paragraph(10, 78, 20, 6, 2.0, 6, ink);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 150, 145));
    p.drawRect(QRectF(95, 22, 28, 36));
    for (int i = 0; i < 7; ++i)
        scribe.line(128, scribe.uniform(150, 170), 26 + 5 * i, 1.7, 0.3, ink);
    for (int i = 0; i < 2; ++i)
        scribe.line(94, 170, 106 + 7 * i, 2.4, 0.4, ink);
    drawSignature(p, QRectF(96, 64, 26, 8), rng);
}

void drawSlip(QPainter& p, Scribe& scribe) {
    const QColor ink(40, 60, 50);
    scribe.line(8, 90, 12, 3.8, 0.7, ink);
    p.setPen(QPen(QColor(60, 100, 80), 0.35));
    p.setBrush(Qt::NoBrush);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRect(QRectF(8 + 74 * col, 22 + 16 * row, 70, 11));
    for (int row = 0; row < 4; ++row)
        scribe.line(10, scribe.uniform(40, 70), 30 + 16 * row, 1.8, 0.3, QColor(30, 30, 90));
    p.setPen(QPen(ink, 0.35, Qt::DashLine));
    p.drawLine(QPointF(160, 4), QPointF(160, 95));
    scribe.paragraph(165, 204, 20, 8, 1.6, 5, ink);
}

// Draws the document's content, in its own millimetres.
void drawDocument(QPainter& p, SceneDocument document, std::mt19937& rng) {
    Scribe scribe(p, rng);
    switch (document) {
    // For a letter sheet the factors are 215.9 / 210 = 1.028 across and 279.4 / 297 = 0.941 down;
    // for A4 both are 1. They multiply the millimetre scale that renderPage has set.
    case SceneDocument::A4:
    case SceneDocument::Letter:
        // A letter sheet carries the A4 layout, scaled.
        p.scale(documentSizeMm(document).width / kPageWidthMm,
                documentSizeMm(document).height / kPageHeightMm);
        drawContent(p, rng);
        break;
    case SceneDocument::IdCard:
        drawCard(p, scribe, rng);
        break;
    case SceneDocument::Receipt:
        drawReceipt(p, scribe, documentSizeMm(document).height);
        break;
    case SceneDocument::Passport:
        drawPassport(p, scribe, rng);
        break;
    case SceneDocument::Slip:
        drawSlip(p, scribe);
        break;
    }
}

// The sheet, flat, at `size` pixels.
cv::Mat renderPage(const SceneSpec& setup, cv::Size size, std::mt19937& rng) {
    const cv::Vec3b paper = setup.paperColor;
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(QColor(paper[2], paper[1], paper[0]));
    if (setup.pageContent) {
        // The painter lives in this block only, so it has finished before the pixels are read
        // below.
        QPainter painter(&image);
        // Large pages are smoothed enough by the warp; antialiasing them would
        // triple the cost of the whole scene.
        painter.setRenderHint(QPainter::Antialiasing, size.height < kSmoothPagesBelow);
        const cv::Size2d mm = documentSizeMm(setup.document);
        // From here on one unit is a millimetre: an A4 page of 1050 x 1485 pixels gets 5 pixels
        // for each. The axes are scaled apart, so the content fills the sheet even when the pixel
        // size has other proportions.
        painter.scale(size.width / mm.width, size.height / mm.height);
        drawDocument(painter, setup.document, rng);
    }
    // A view of the image's memory, not a copy; the conversion below puts the pixels into a matrix
    // of their own, which is what outlives the image.
    const cv::Mat wrapped(image.height(), image.width(), CV_8UC4, image.bits(),
                          static_cast<size_t>(image.bytesPerLine()));
    cv::Mat page;
    cv::cvtColor(wrapped, page, cv::COLOR_BGRA2BGR);
    return page;
}

// --- Desk, light, hand ------------------------------------------------------

// Grain and blotches around the desk colour. Nothing of the picture's size is
// allocated besides the picture: at 13 megapixels fresh memory costs more
// than the drawing.
void drawDesk(const SceneSpec& setup, cv::Mat& bgr, cv::RNG& rng) {
    const cv::Scalar colour(setup.deskColor[0], setup.deskColor[1], setup.deskColor[2]);
    // Without texture no random number is used, so drawDeskPattern then starts from another point
    // of the generator than it does with texture.
    if (setup.deskTexture <= 0) {
        bgr.setTo(colour);
        return;
    }
    // Blotches and streaks along the grain change slowly: drawn at a quarter
    // of the size, then stretched into the picture.
    const cv::Size small = quarter(setup.frame);
    // The streaks have many rows but only 6 columns, so stretching draws them out sideways. For
    // 1920 x 1080 the small size is 480 x 270 and the streaks are 90 rows of 6: one cell becomes
    // 80 wide and 3 high.
    cv::Mat coarse(9, 12, CV_32F), streaks(std::max(2, small.height / 3), 6, CV_32F);
    rng.fill(coarse, cv::RNG::NORMAL, 0, 14);
    rng.fill(streaks, cv::RNG::NORMAL, 0, 7);
    cv::Mat field, streakField;
    cv::resize(coarse, field, small, 0, 0, cv::INTER_CUBIC);
    cv::resize(streaks, streakField, small, 0, 0, cv::INTER_LINEAR);
    field = (field + streakField) * setup.deskTexture;
    cv::Mat channels[3] = {field + colour[0], field + colour[1], field + colour[2]};
    cv::Mat tone, tone8;
    cv::merge(channels, 3, tone);
    tone.convertTo(tone8, CV_8UC3);
    cv::resize(tone8, bgr, setup.frame, 0, 0, cv::INTER_LINEAR);

    // Fine grain: a tile of noise, repeated.
    constexpr int kTile = 128;
    // Signed 16-bit, as about half of the noise is negative.
    cv::Mat tile(kTile, kTile, CV_16S);
    rng.fill(tile, cv::RNG::NORMAL, 0, 5 * setup.deskTexture);
    for (int y = 0; y < bgr.rows; ++y) {
        uchar* row = bgr.ptr<uchar>(y);
        const short* noise = tile.ptr<short>(y % kTile);
        // One noise value serves all three channels, so the grain is grey rather than coloured.
        // Saturation matters at the ends: 250 + 9 must stay at 255 and not wrap to 3.
        for (int x = 0; x < bgr.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = cv::saturate_cast<uchar>(row[3 * x + c] + noise[x % kTile]);
    }
}

cv::Scalar scalarOf(cv::Vec3b colour) {
    return {double(colour[0]), double(colour[1]), double(colour[2])};
}

// A self-healing cutting mat: fine grid lines every 10 mm, stronger ones
// every 50 mm, slightly askew to the picture.
void drawCuttingMat(const SceneSpec& setup, double pixelsPerMm, cv::Mat& bgr, cv::RNG& rng) {
    const cv::Scalar line = scalarOf(setup.deskColor) * 0.35 + cv::Scalar::all(0.65 * 230);
    const double turn = rng.uniform(-0.08, 0.08);
    const cv::Point2d along(std::cos(turn), std::sin(turn)), across(-along.y, along.x);
    // No line in the picture can be longer than the diagonal, so going that far both ways from
    // each point, and that many pitches to both sides, covers the frame.
    const double pitch = 10 * pixelsPerMm, reach = std::hypot(bgr.cols, bgr.rows);
    const cv::Point2d origin(rng.uniform(0.0, pitch), rng.uniform(0.0, pitch));
    for (int k = -int(reach / pitch) - 1; k <= int(reach / pitch) + 1; ++k) {
        // Every fifth line is the strong one, also for negative k, as -5 % 5 is 0. At 4 pixels per
        // mm the widths are 1 and 3; the floor of 1 keeps lines visible at small scales.
        const int width = std::max(1, int(std::lround((k % 5 ? 0.3 : 0.7) * pixelsPerMm)));
        for (const auto& [direction, normal] :
             {std::pair(along, across), std::pair(across, along)}) {
            const cv::Point2d at = origin + normal * (k * pitch);
            cv::line(bgr, at - direction * reach, at + direction * reach, line, width, cv::LINE_AA);
        }
    }
}

// Gingham: bands of one colour crossing on a pale cloth, darker where they cross.
void drawCheckedCloth(const SceneSpec& setup, double pixelsPerMm, cv::Mat& bgr, cv::RNG& rng) {
    const double pitch = rng.uniform(12.0, 26.0) * pixelsPerMm;
    const double turn = rng.uniform(-0.35, 0.35);
    const double c = std::cos(turn), s = std::sin(turn);
    const cv::Vec3f band(float(rng.uniform(40, 200)), float(rng.uniform(40, 120)),
                         float(rng.uniform(120, 220)));
    const float share = 0.45f;
    for (int y = 0; y < bgr.rows; ++y) {
        auto* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const double u = x * c + y * s, v = -x * s + y * c;
            // fmod keeps the sign of its first operand, so a large multiple of the pitch is added
            // to stay positive: with a pitch of 80, u = -3 would give -3 and count as a band,
            // while its true place is 77, outside it.
            const int bands = (std::fmod(u + 1e6 * pitch, pitch) < pitch / 2) +
                              (std::fmod(v + 1e6 * pitch, pitch) < pitch / 2);
            const cv::Vec3f cloth(row[x]);
            // 0, 1 or 2 bands give a weight of 0, 0.45 or 0.9. The band colour is scaled by the
            // cloth's green value, which lets the desk's grain show through.
            const float w = share * bands;
            row[x] = cv::Vec3b(cloth * (1 - w) +
                               cv::Vec3f(band[0], band[1], band[2]) * w * (cloth[1] / 255.0f));
        }
    }
}

// A printed cloth with things lying on it: a telephone, a cup, a book.
void drawPrintedCloth(const SceneSpec& setup, double pixelsPerMm, cv::Mat& bgr, cv::RNG& rng) {
    const cv::Scalar desk = scalarOf(setup.deskColor);
    const cv::Scalar prints[] = {desk * 0.6 + cv::Scalar(60, 10, 10),
                                 desk * 0.7 + cv::Scalar(10, 50, 10), desk * 1.15};
    // About one motif for each square of 25 mm: 1920 x 1080 at 4 pixels per mm gives 2073600 /
    // 10000 = 207, plus 1.
    const int motifs = int(bgr.total() / std::pow(25 * pixelsPerMm, 2)) + 1;
    for (int i = 0; i < motifs; ++i) {
        const cv::Point centre(rng.uniform(0, bgr.cols), rng.uniform(0, bgr.rows));
        const int r = int(rng.uniform(3.0, 9.0) * pixelsPerMm) + 1;
        const cv::Scalar& colour = prints[i % 3];
        for (int petal = 0; petal < 5; ++petal) {
            const double a = petal * 2 * kPi / 5;
            cv::circle(bgr, centre + cv::Point(int(r * std::cos(a)), int(r * std::sin(a))),
                       r / 2 + 1, colour, cv::FILLED, cv::LINE_AA);
        }
    }
    const auto place = [&] {
        return cv::Point2f(float(rng.uniform(0, bgr.cols)), float(rng.uniform(0, bgr.rows)));
    };
    const auto box = [&](cv::Size2f mm, const cv::Scalar& colour) {
        const cv::RotatedRect r(place(), mm * float(pixelsPerMm), float(rng.uniform(0, 180)));
        cv::Point2f corners[4];
        r.points(corners);
        const std::vector<cv::Point> poly(corners, corners + 4);
        cv::fillConvexPoly(bgr, poly, colour, cv::LINE_AA);
    };
    box({70, 150}, cv::Scalar(30, 30, 32));                                      // telephone
    box({150, 220}, cv::Scalar(rng.uniform(40, 200), rng.uniform(40, 160), 60)); // book
    cv::circle(bgr, place(), int(42 * pixelsPerMm), cv::Scalar(40, 70, 120), cv::FILLED,
               cv::LINE_AA); // cup seen from above
}

void drawDeskPattern(const SceneSpec& setup, double pixelsPerMm, cv::Mat& bgr, cv::RNG& rng) {
    switch (setup.deskPattern) {
    case DeskPattern::None:
        break;
    case DeskPattern::CuttingMat:
        drawCuttingMat(setup, pixelsPerMm, bgr, rng);
        break;
    case DeskPattern::Checked:
        drawCheckedCloth(setup, pixelsPerMm, bgr, rng);
        break;
    case DeskPattern::Printed:
        drawPrintedCloth(setup, pixelsPerMm, bgr, rng);
        break;
    }
}

void placePage(const cv::Mat& page, const PageCorners& corners, cv::Mat& bgr) {
    std::vector<cv::Point2f> quad;
    for (const auto& c : corners)
        quad.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
    // The sheet's box, one pixel wider on all sides and cut to the picture: only this part is
    // warped, and a sheet wholly outside it draws nothing.
    const cv::Rect roi =
        (cv::boundingRect(quad) + cv::Size(2, 2) - cv::Point(1, 1)) & cv::Rect({}, bgr.size());
    if (roi.empty())
        return;
    // warpPerspective puts pixel centres on integers; our corners put them on
    // halves: move both quads by half a pixel.
    const float w = static_cast<float>(page.cols), h = static_cast<float>(page.rows);
    const cv::Point2f src[4] = {
        {-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}};
    cv::Point2f dst[4];
    for (int i = 0; i < 4; ++i)
        dst[i] = quad[i] - cv::Point2f(0.5f, 0.5f) - cv::Point2f(roi.tl());
    const cv::Mat transform = cv::getPerspectiveTransform(src, dst);
    cv::Mat target = bgr(roi);
    // target shares the picture's memory. The transparent border leaves pixels outside the sheet
    // as they are, so the desk stays visible around a turned page.
    cv::warpPerspective(page, target, transform, roi.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
}

cv::Point2d unit(cv::Point2d v) {
    // The floor makes a zero vector stay zero instead of dividing by zero.
    return v * (1.0 / std::max(1e-9, std::hypot(v.x, v.y)));
}

void drawHand(const SceneHand& hand, const PageCorners& corners, cv::Mat& bgr) {
    // Edge 0 runs from corner 0 to 1 and edge 3 from corner 3 back to 0; the mask wraps both ends.
    const cv::Point2d a = corners[static_cast<size_t>(hand.edge & 3)];
    const cv::Point2d b = corners[static_cast<size_t>((hand.edge + 1) & 3)];
    const cv::Point2d centroid = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
    const cv::Point2d at = a + (b - a) * hand.along;
    const cv::Point2d along = unit(b - a);
    cv::Point2d out(-along.y, along.x);
    // Of the two normals, the one that leads away from the page's centre is kept.
    if (out.dot(at - centroid) < 0)
        out = -out;
    // The hand is measured in units of s: size 0.1 in a picture 1080 high gives 108 pixels.
    const double s = hand.size * bgr.rows;
    const double outAngle = std::atan2(out.y, out.x) * 180.0 / kPi;
    const cv::Scalar skin(128, 160, 208), shade(105, 135, 185);
    const auto ellipse = [&](cv::Point2d centre, double alongOut, double across,
                             const cv::Scalar& colour, double turn = 0) {
        cv::ellipse(bgr,
                    cv::RotatedRect(cv::Point2f(centre),
                                    cv::Size2f(static_cast<float>(2 * alongOut),
                                               static_cast<float>(2 * across)),
                                    static_cast<float>(outAngle + turn)),
                    colour, cv::FILLED, cv::LINE_AA);
    };
    // Arm and palm off the page, fingers reaching over its edge.
    const cv::Point2d palm = at + out * (0.7 * s);
    const cv::Point2d armEnd = at + out * (4.0 * s);
    const cv::Point2d armSide = along * (0.42 * s);
    const std::vector<cv::Point> arm = {palm + armSide, armEnd + armSide * 1.2,
                                        armEnd - armSide * 1.2, palm - armSide};
    cv::fillConvexPoly(bgr, arm, shade, cv::LINE_AA);
    ellipse(palm, 0.6 * s, 0.5 * s, skin);
    for (int i = 0; i < 4; ++i) {
        // Offsets are -0.33, -0.11, 0.11 and 0.33 of s. Each finger starts 0.3 s outside the edge,
        // within the palm, and its tip reaches 2 * length - 0.3 s over the page: 0.42 s for the
        // middle two, 0.3 s for the outer ones.
        const double offset = (-0.33 + 0.22 * i) * s;
        const double length = (i == 1 || i == 2 ? 0.36 : 0.3) * s;
        ellipse(at + along * offset - out * (length - 0.25 * s) + out * (0.05 * s), length,
                0.085 * s, i % 2 ? skin : shade);
    }
    ellipse(palm - along * (0.55 * s) - out * (0.1 * s), 0.28 * s, 0.1 * s, skin, 35);
}

void drawPen(const ScenePen& pen, const PageCorners& corners, double pixelsPerMm, cv::Mat& bgr) {
    const cv::Point2d a = corners[static_cast<size_t>(pen.edge & 3)];
    const cv::Point2d b = corners[static_cast<size_t>((pen.edge + 1) & 3)];
    const cv::Point2d at = a + (b - a) * pen.along;
    const cv::Point2d along = unit(b - a);
    const double turn = pen.turn * kPi / 180.0;
    const cv::Point2d normal(-along.y, along.x);
    // With corners in clockwise order the normal points into the page. At a turn of 0 the pen lies
    // square across the edge, 80 mm on the page's side and 60 mm outside; at 90 it lies along the
    // edge.
    const cv::Point2d direction = normal * std::cos(turn) + along * std::sin(turn);
    const cv::Point2d from = at - direction * (60 * pixelsPerMm);
    const cv::Point2d to = at + direction * (80 * pixelsPerMm);
    const int width = std::max(2, int(std::lround(9 * pixelsPerMm)));
    cv::line(bgr, from, to, cv::Scalar(110, 40, 20), width, cv::LINE_AA);
    cv::line(bgr, to - direction * (25 * pixelsPerMm), to, cv::Scalar(30, 30, 30), width,
             cv::LINE_AA);
}

// A lamp's reflection: the picture pushed towards white around a point.
void applyGlare(const SceneGlare& glare, cv::Mat& bgr) {
    const cv::Size small = quarter(bgr.size());
    const cv::Point2d centre(glare.center.x * small.width, glare.center.y * small.height);
    // At least 1, so that a radius of 0 does not divide by zero.
    const double sigma = std::max(1.0, glare.radius * small.height);
    cv::Mat lift(small, CV_8U);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            const double d2 = std::pow(x + 0.5 - centre.x, 2) + std::pow(y + 0.5 - centre.y, 2);
            lift.at<uchar>(y, x) = cv::saturate_cast<uchar>(255 * glare.strength *
                                                            std::exp(-d2 / (2 * sigma * sigma)));
        }
    cv::Mat full;
    cv::resize(lift, full, bgr.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < bgr.rows; ++y) {
        uchar* row = bgr.ptr<uchar>(y);
        const uchar* l = full.ptr<uchar>(y);
        // Moves each value towards 255 by the share l / 255, rounded: 100 with a lift of 128
        // becomes 100 + (155 * 128 + 127) / 255 = 178. The result cannot pass 255, so no
        // saturation is needed.
        for (int x = 0; x < bgr.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uchar>(row[3 * x + c] +
                                                    ((255 - row[3 * x + c]) * l[x] + 127) / 255);
    }
}

// Lamp light falling off across the desk, times the shadow; computed at a
// quarter of the size, then stretched: light changes slowly.
void applyLight(const SceneSpec& setup, cv::Mat& bgr, std::mt19937& rng) {
    if (setup.unevenLight <= 0 && !setup.shadow)
        return;
    const cv::Size size = setup.frame;
    const cv::Size small = quarter(size);
    std::uniform_real_distribution<double> near(-0.15, 0.25);
    const cv::Point2d lamp(size.width * near(rng), size.height * near(rng));
    const double reach = std::hypot(size.width, size.height);
    const double scaleX = static_cast<double>(size.width) / small.width;
    const double scaleY = static_cast<double>(size.height) / small.height;
    cv::Mat gain(small, CV_32F);
    for (int y = 0; y < small.height; ++y) {
        auto* row = gain.ptr<float>(y);
        for (int x = 0; x < small.width; ++x) {
            const cv::Point2d p((x + 0.5) * scaleX, (y + 0.5) * scaleY);
            // With unevenLight at 0.3, a point half a diagonal from the lamp keeps 1 - 0.15 = 0.85
            // of its brightness.
            double g = 1.0 - setup.unevenLight * distance(p, lamp) / reach;
            if (setup.shadow) {
                const SceneShadow& sh = *setup.shadow;
                const cv::Point2d from(sh.from.x * size.width, sh.from.y * size.height);
                const cv::Point2d to(sh.to.x * size.width, sh.to.y * size.height);
                const cv::Point2d d = unit(to - from);
                // Positive on the left of from -> to (y grows downwards).
                const double side = (p - from).x * d.y - (p - from).y * d.x;
                const double width = std::max(1.0, sh.softness * size.height);
                // t goes from 0 to 1 across a band centred on the line, and t * t * (3 - 2 * t)
                // makes both ends of the ramp smooth. On the line itself t is 0.5, so a darkness
                // of 0.4 gives a factor of 0.8.
                const double t = std::clamp(0.5 + side / width, 0.0, 1.0);
                g *= 1.0 - sh.darkness * t * t * (3 - 2 * t);
            }
            row[x] = static_cast<float>(std::clamp(g, 0.0, 1.0) * 255.0);
        }
    }
    cv::Mat small8, gain8;
    gain.convertTo(small8, CV_8U);
    cv::resize(small8, gain8, size, 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < bgr.rows; ++y) {
        uchar* row = bgr.ptr<uchar>(y);
        const uchar* g = gain8.ptr<uchar>(y);
        // Gain 255 leaves a value as it is and 0 makes it black; 200 at 128 becomes (25600 + 127)
        // / 255 = 100.
        for (int x = 0; x < bgr.cols; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uchar>((row[3 * x + c] * g[x] + 127) / 255);
    }
}

} // namespace

cv::Size2d documentSizeMm(SceneDocument document) {
    switch (document) {
    case SceneDocument::A4:
        break;
    case SceneDocument::Letter:
        return {215.9, 279.4};
    case SceneDocument::IdCard:
        return {85.6, 54.0};
    case SceneDocument::Receipt:
        return {80.0, 190.0};
    case SceneDocument::Passport:
        return {176.0, 125.0};
    case SceneDocument::Slip:
        return {210.0, 99.0};
    }
    return {kPageWidthMm, kPageHeightMm};
}

PageCorners pageCorners(const SceneSpec& setup) {
    const double fw = setup.frame.width, fh = setup.frame.height;
    PageCorners corners;
    // Given corners win: page height, angle, tilt and centre then have no effect here.
    if (setup.cornerFractions) {
        for (size_t i = 0; i < 4; ++i)
            corners[i] = {(*setup.cornerFractions)[i].x * fw, (*setup.cornerFractions)[i].y * fh};
        return corners;
    }
    const double h = setup.pageHeight * fh;
    const cv::Size2d mm = documentSizeMm(setup.document);
    // The document's proportions set the width: 864 pixels of A4 height give 864 * 210 / 297 =
    // 611.
    const double w = h * mm.width / mm.height;
    const double turn = setup.angleDegrees * kPi / 180.0;
    const double c = std::cos(turn), s = std::sin(turn);
    const cv::Point2d centre(setup.center.x * fw, setup.center.y * fh);
    // Clockwise from the upper left, the order that placePage and drawPen count on.
    const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const double nx = signs[i][0], ny = signs[i][1];
        // Keystone first (the sheet seen obliquely), then the turn.
        const double x = nx * w / 2 * (1 + setup.tiltY * ny / 2);
        // The upper side is scaled by 1 - tiltY / 2 and the lower by 1 + tiltY / 2: 0.2 gives 0.9
        // and 1.1 of the width. tiltX does the same to the left and right sides.
        const double y = ny * h / 2 * (1 + setup.tiltX * nx / 2);
        corners[i] = centre + cv::Point2d(x * c - y * s, x * s + y * c);
    }
    return corners;
}

PageCorners renderScene(const SceneSpec& setup, cv::Mat& bgr) {
    // Memory of the right size and type is used again, so a caller can pass the same matrix for
    // scene after scene.
    bgr.create(setup.frame, CV_8UC3);
    std::mt19937 rng(setup.seed);
    // A generator of its own keeps the desk the same however many draws the page content takes.
    cv::RNG noise(setup.seed * 2654435761u + 1);
    drawDesk(setup, bgr, noise);

    const PageCorners corners = pageCorners(setup);
    const cv::Size2d mm = documentSizeMm(setup.document);
    // The mean of the two diagonals over the diagonal in millimetres, which evens out the
    // keystone: 1455 pixels over A4's 363.7 mm is 4 pixels per mm.
    const double pixelsPerMm =
        (distance(corners[0], corners[2]) + distance(corners[1], corners[3])) /
        (2 * std::hypot(mm.width, mm.height));
    drawDeskPattern(setup, pixelsPerMm, bgr, noise);
    // Each dimension follows the longer of two opposite sides, so the warp shrinks the shorter one
    // rather than stretching the longer.
    const double width =
        std::max(distance(corners[0], corners[1]), distance(corners[3], corners[2]));
    const double height =
        std::max(distance(corners[0], corners[3]), distance(corners[1], corners[2]));
    const cv::Size pageSize(std::max(2, static_cast<int>(std::ceil(width))),
                            std::max(2, static_cast<int>(std::ceil(height))));
    placePage(renderPage(setup, pageSize, rng), corners, bgr);
    if (setup.pen)
        drawPen(*setup.pen, corners, pixelsPerMm, bgr);
    if (setup.hand)
        drawHand(*setup.hand, corners, bgr);
    // After pen and hand, so that they are lit and shaded with the rest. The lamp's place comes
    // from the generator the page has already used, so a change to the page content can move the
    // lamp too.
    applyLight(setup, bgr, rng);
    if (setup.glare)
        applyGlare(*setup.glare, bgr);
    return corners;
}

RenderedScene renderScene(const SceneSpec& setup) {
    RenderedScene scene;
    scene.corners = renderScene(setup, scene.bgr);
    return scene;
}

} // namespace pixolancer
