// Thumbnails of real photograph files, checked pixel by pixel: a saturated
// red photograph shows exactly where it lands on the white square.
#include "gallery/thumbnail.h"
#include "support/oversized_picture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Chooses how a test photograph is encoded. The tests write a plain red file, have
// CreateThumbnail() read it back from disk, and compare the canvas with a layout worked out by
// hand, in which a pixel is frame, red or white. Files that hold no usable picture take the same
// path and must give a framed cross instead.
enum class Format { Jpeg, Png };

void writeRedPhoto(const QString& path, int width, int height, Format format) {
    // The format is named explicitly, since the path may have no extension to tell it.
    if (format == Format::Png) {
        QImage red(width, height, QImage::Format_RGB888);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(path, "PNG"));
        return;
    }
    pixolancer::PixelBuffer red;
    red.reshape(width, height, pixolancer::PixelOrder::Rgb);
    // Sets the first byte of each RGB triple and leaves the other two as reshape() made them.
    // Stepping by 3 through the whole buffer relies on rows without padding, such as 3003 bytes
    // for a width of 1001.
    for (std::size_t i = 0; i < red.bytes.size(); i += 3) {
        red.bytes[i] = 255;
    }
    ASSERT_TRUE(pixolancer::JpegWriter().writeFile(QFile::encodeName(path).toStdString(),
                                                   red.view(), {95}));
}

enum class Expect { Frame, Red, White };

// The frame is the canvas's outermost row or column on every side: the 2-unit
// stroke is centred on the outline (0, 0, S, S), so of the band [-1, 1] only
// the pixel [0, 1] is on the canvas, and likewise [S-1, S] on the far side.
Expect expected(int x, int y, int edge, const QRect& drawn) {
    if (x == 0 || y == 0 || x == edge - 1 || y == edge - 1) {
        return Expect::Frame;
    }
    // contains() counts the rectangle's own edges: {2, 19, 136, 101} covers x 2 to 137 and y 19 to
    // 119, so columns 1 and 138 must be white.
    return drawn.contains(x, y) ? Expect::Red : Expect::White;
}

// Frame and white must match exactly, since they are drawn directly. Red gets a tolerance because
// JPEG coding and scaling may shift it a little.
bool matches(QColor c, Expect e) {
    switch (e) {
    case Expect::Frame:
        return c == QColor(169, 169, 169);
    case Expect::White:
        return c == QColor(Qt::white);
    case Expect::Red:
        break;
    }
    return c.red() >= 240 && c.green() <= 15 && c.blue() <= 15;
}

// "" when every pixel is what the layout says, else the first one that is not.
std::string firstStrayPixel(const QImage& canvas, const QRect& drawn) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // The width serves as the edge for both directions, so the canvas must be square;
            // callers check or know its size beforehand.
            if (!matches(c, expected(x, y, canvas.width(), drawn))) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       c.name().toStdString();
            }
        }
    }
    return "";
}

bool isOpenHere(const QString& path) {
    // Resolves symbolic links, as the entries in /proc/self/fd show resolved paths. canonical()
    // throws if the file does not exist, so this must run before the file is removed.
    const fs::path target = fs::canonical(QFile::encodeName(path).toStdString());
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read gives an empty path instead of an exception, and that never
        // equals the target.
        if (fs::read_symlink(entry.path(), error) == target) {
            return true;
        }
    }
    return false;
}

bool hasRed(const QImage& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (matches(canvas.pixelColor(x, y), Expect::Red)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(Thumbnail, PlacesThePhotographToThePixel) {
    struct Case {
        int width, height;
        Format format;
        int edge;
        QRect drawn; // (offX + 2, offY + 2), (tw - 4) x (th - 4)
    };
    // The longer side fills the edge and the other is cut down to a whole number: 1920 x 1080
    // gives 140 * 1080 / 1920 = 78.75, so 78, with offset (140 - 78) / 2 = 31 and a drawn height
    // of 74. For 5000 x 20 the height is 0 and 0 - 4 would be negative, so it is raised to 1, at
    // 70 + 2 = 72. The 1000 x 707 case fails if the layout uses the reduced decode's size in place
    // of the photograph's.
    const Case cases[] = {
        {3264, 2448, Format::Jpeg, 140, {2, 19, 136, 101}}, // 140 x 105, offsets 0, 17
        {2448, 3264, Format::Jpeg, 140, {19, 2, 101, 136}}, // 105 x 140, offsets 17, 0
        {1920, 1080, Format::Jpeg, 140, {2, 33, 136, 74}},  // 140 x 78 (78.75), offsets 0, 31
        {1000, 1000, Format::Jpeg, 140, {2, 2, 136, 136}},  // square: the landscape rule
        {1001, 1000, Format::Jpeg, 140, {2, 2, 136, 135}},  // 140 x 139 (139.86), offsets 0, 0
        {1000, 1001, Format::Jpeg, 140, {2, 2, 135, 136}},  // 139 x 140, offsets 0, 0
        {1000, 707, Format::Jpeg, 140, {2, 23, 136, 94}}, // 140 x 98; its 250 x 177 decode gives 99
        {1000, 1000, Format::Jpeg, 96, {2, 2, 92, 92}},
        {5000, 20, Format::Jpeg, 140, {2, 72, 136, 1}}, // 140 x 0: a sliver still shows
        {20, 5000, Format::Jpeg, 140, {72, 2, 1, 136}},
        {300, 200, Format::Png, 140, {2, 25, 136, 89}}, // 140 x 93, offsets 0, 23
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.edge);
        // One name without an extension, overwritten by each case, so the reader has to tell JPEG
        // from PNG by the content.
        const QString path = folder.filePath("photo");
        writeRedPhoto(path, c.width, c.height, c.format);
        const QImage canvas = CreateThumbnail(path, c.edge);
        ASSERT_EQ(canvas.size(), QSize(c.edge, c.edge));
        EXPECT_EQ(canvas.format(), QImage::Format_RGB888);
        EXPECT_FALSE(canvas.hasAlphaChannel());
        // Checks the computed rectangle apart from the pixels, so a failure shows whether the
        // layout or the drawing went wrong.
        EXPECT_EQ(LayOutThumbnail({c.width, c.height}, c.edge).drawn, c.drawn);
        EXPECT_EQ(firstStrayPixel(canvas, c.drawn), "");
    }
}

TEST(Thumbnail, LeavesNoHandleOnThePhotograph) {
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.jpg");
    writeRedPhoto(path, 640, 480, Format::Jpeg);
    const QImage canvas = CreateThumbnail(path, 140);
    // Asked before the removal, because on Linux a file can be removed while it is still open, so
    // remove() alone would prove nothing.
    EXPECT_FALSE(isOpenHere(path));
    EXPECT_TRUE(QFile::remove(path));
    // The canvas must stay intact once the file is gone. 640 x 480 gives 140 x 105 at offset 17,
    // hence this rectangle.
    EXPECT_EQ(firstStrayPixel(canvas, {2, 19, 136, 101}), "");
}

TEST(Thumbnail, AFileWithoutAPictureGetsAFramedCross) {
    QTemporaryDir folder;
    const QString whole = folder.filePath("whole.jpg");
    writeRedPhoto(whole, 640, 480, Format::Jpeg);
    QFile jpeg(whole);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray photo = jpeg.readAll();

    // The file is closed, and so fully written, when the lambda returns. EXPECT_TRUE is used
    // because a failing ASSERT_TRUE returns without a value, which a lambda returning a path
    // cannot do.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString oversized = write("oversized.jpg", photo);
    // Starts with a whole, readable photograph and is one byte over the cap, so its size is the
    // reason to refuse it.
    fs::resize_file(QFile::encodeName(oversized).toStdString(), kMaxPhotoFileBytes + 1); // sparse

    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing", folder.filePath("missing.jpg")},
        {"empty", write("empty.jpg", {})},
        {"not a picture", write("notes.jpg", "shopping list\n")},
        {"cut in half", write("cut.jpg", photo.left(photo.size() / 2))},
        {"a folder", QDir(folder.path()).mkdir("folder.jpg") ? folder.filePath("folder.jpg") : ""},
        {"larger than the cap", oversized},
        {"a header stating 40000 x 40000", write("huge.jpg", jpegStatingSize(40000, 40000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage canvas = CreateThumbnail(c.path, 140);
        ASSERT_EQ(canvas.size(), QSize(140, 140));
        EXPECT_EQ(canvas.format(), QImage::Format_RGB888);
        // Matters most for the file cut in half, whose first part still holds red picture data: a
        // partly decoded photograph must not appear.
        EXPECT_FALSE(hasRed(canvas));
        for (int i = 0; i < 140; ++i) {
            EXPECT_TRUE(matches(canvas.pixelColor(i, 0), Expect::Frame));
            EXPECT_TRUE(matches(canvas.pixelColor(0, i), Expect::Frame));
            EXPECT_TRUE(matches(canvas.pixelColor(i, 139), Expect::Frame));
            EXPECT_TRUE(matches(canvas.pixelColor(139, i), Expect::Frame));
        }
        const QColor centre = canvas.pixelColor(70, 70);
        // White would be 255, so a value below 230 shows that something was drawn where the arms
        // meet; the equal channels on the next line make it a grey.
        EXPECT_LT(centre.red(), 230) << "no cross";
        EXPECT_TRUE(centre.red() == centre.green() && centre.green() == centre.blue());
        // White near the corner and near the middle of the top side shows that the cross keeps
        // clear of the frame and does not fill the canvas.
        EXPECT_TRUE(matches(canvas.pixelColor(10, 10), Expect::White));
        EXPECT_TRUE(matches(canvas.pixelColor(70, 10), Expect::White));
    }
}
