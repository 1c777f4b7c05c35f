// The JPEG codec against real libjpeg-turbo data: what it writes is read back
// through libjpeg's own header parser, and damaged data comes from cutting or
// editing real files.
#include "jpeg/jpeg_codec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <random>

namespace fs = std::filesystem;
using namespace pixolancer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture with detail everywhere, like a photographed page.
PixelBuffer texturedPicture(int width, int height) {
    PixelBuffer picture;
    picture.reshape(width, height, PixelOrder::Bgr);
    // The fixed seed makes two pictures of one size identical, so tests may build them separately
    // and still compare results.
    std::minstd_rand noise(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x) {
            // The pattern reaches at most 199 and the noise at most 55, so the sum, 254 at most,
            // fits a byte without wrapping. Here x counts bytes, three to a pixel.
            picture.bytes[y * picture.stride + x] =
                std::uint8_t((x * 5 + y * 3) % 200 + noise() % 56);
        }
    }
    return picture;
}

Bytes encode(const ImageView& image, JpegWriteOptions options = {}) {
    JpegWriter writer;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    EXPECT_TRUE(writer.encode(image, options, &data, &size));
    // Copied while the writer still exists, so the result does not depend on storage the writer
    // may own.
    return Bytes(data, data + size);
}

// What libjpeg itself reads from a header.
struct Header {
    bool sawJfif = false;
    int densityUnit = -1;
    int xDensity = 0;
    int yDensity = 0;
    std::array<std::vector<int>, 2> quantTables;
};

// Expects a valid colour JPEG. libjpeg's standard error handler ends the process on a fatal error,
// and the loop reads two quantisation tables, of which a gray picture may have just one.
Header readHeader(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    Header header{bool(info.saw_JFIF_marker), info.density_unit, info.X_density, info.Y_density};
    for (int t = 0; t < 2; ++t) {
        const auto& q = info.quant_tbl_ptrs[t]->quantval;
        // The table belongs to info and goes with jpeg_destroy_decompress(), so its 64 values are
        // copied first.
        header.quantTables[t].assign(q, q + DCTSIZE2);
    }
    jpeg_destroy_decompress(&info);
    return header;
}

// The tables libjpeg makes for a quality, as cjpeg -quality would.
std::array<std::vector<int>, 2> referenceQuantTables(int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_set_defaults() derives its settings from the input colour space, so that has to be set
    // before the call. No pixels are ever compressed; the setup alone creates the tables.
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    // TRUE keeps entries within the 1 to 255 of baseline JPEG. At quality 1 the scale is 5000
    // percent, so a base value of 16 would become 800 and is held at 255.
    jpeg_set_quality(&info, quality, TRUE);
    std::array<std::vector<int>, 2> tables;
    for (int t = 0; t < 2; ++t) {
        const auto& q = info.quant_tbl_ptrs[t]->quantval;
        tables[t].assign(q, q + DCTSIZE2);
    }
    jpeg_destroy_compress(&info);
    return tables;
}

// Positions of every marker before the first scan, and of the first scan.
struct Segment {
    // Offset of the 0xFF byte, so that start + length is where the next marker begins.
    std::size_t start;
    std::size_t length; // marker included
    std::uint8_t marker;
};

// Lists the segments by hopping from one stated length to the next. For a whole file the last
// entry is the scan, whose length covers its own header and not the coded data behind it.
std::vector<Segment> headerSegments(const Bytes& jpeg) {
    std::vector<Segment> segments;
    std::size_t at = 2; // after SOI
    // Four bytes, marker and length, must be there before they are read; data that is cut short or
    // has no 0xFF here ends the walk.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        // The stored length is big-endian and counts its own two bytes but not the marker's. Bytes
        // 0x00 0x43 mean 67, so the whole segment takes 69.
        const std::size_t length = 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
        segments.push_back({at, length, jpeg[at + 1]});
        // Coded data follows the scan header and carries no length, so hopping cannot go on past
        // it.
        if (jpeg[at + 1] == 0xDA) {
            break;
        }
        at += length;
    }
    return segments;
}

Bytes withoutHuffmanTables(const Bytes& jpeg) {
    Bytes stripped(jpeg.begin(), jpeg.begin() + 2);
    for (const Segment& s : headerSegments(jpeg)) {
        if (s.marker == 0xC4) {
            continue;
        }
        // The scan takes along everything up to the end of the file, because the coded data and
        // the end marker belong to no listed segment.
        const auto end = s.marker == 0xDA ? jpeg.end() : jpeg.begin() + s.start + s.length;
        stripped.insert(stripped.end(), jpeg.begin() + s.start, end);
    }
    return stripped;
}

bool hasMarker(const std::vector<Segment>& segments, std::uint8_t marker) {
    return std::any_of(segments.begin(), segments.end(),
                       [marker](const Segment& s) { return s.marker == marker; });
}

Bytes progressiveJpeg(const PixelBuffer& picture) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 libjpeg allocates the output itself, enlarges it as needed
    // and leaves it to the caller to free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = 3;
    // A libjpeg-turbo extension that accepts blue, green, red as PixelBuffer stores them, so no
    // row has to be rearranged.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    // Must follow jpeg_set_defaults(), which resets the scan script to a single sequential scan.
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The interface takes non-const rows although compression just reads them.
        JSAMPROW row =
            const_cast<JSAMPROW>(picture.bytes.data() + info.next_scanline * picture.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // out and size receive their final values here, so they are not read earlier.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// Offset of the last start-of-scan marker; in coded data 0xFF is always
// followed by 0x00 or a restart marker, so the pair cannot occur there.
std::size_t lastScanStart(const Bytes& jpeg) {
    // Searches backwards from the last possible pair, so the first hit is the last scan. The data
    // must have at least two bytes, as the unsigned subtraction would wrap; 0 means no scan was
    // found.
    for (std::size_t at = jpeg.size() - 2; at > 0; --at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
            return at;
        }
    }
    return 0;
}

bool samePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.stride != b.stride) {
        return false;
    }
    // Compares stride * height bytes, so surplus bytes that a reused buffer may hold after the
    // picture do not count.
    return std::equal(a.bytes.begin(), a.bytes.begin() + a.stride * a.height, b.bytes.begin());
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the generated name over the X's, which takes a writable array and not a
        // string literal.
        char pattern[] = "/tmp/jpeg_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before tests
        // compare them.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path folder;
};

// Reads without readWholeFile(), so the tests of writing do not lean on another function under
// test. A file that cannot be opened gives an empty result.
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(JpegWriter, WritesTheQuantisationTablesOfTheGivenQuality) {
    const PixelBuffer picture = texturedPicture(64, 48);
    // Covers both ends and both sides of 50, where libjpeg changes its formula: the scale is 5000
    // / quality percent below it and 200 - 2 * quality from there on.
    for (int quality : {1, 10, 24, 25, 50, 75, 90, 99, 100}) {
        SCOPED_TRACE(quality);
        const Header header = readHeader(encode(picture.view(), {quality, 0, 0}));
        EXPECT_EQ(header.quantTables, referenceQuantTables(quality));
    }
}

TEST(JpegWriter, HigherQualityMakesLargerFiles) {
    const PixelBuffer picture = texturedPicture(320, 240);
    // Starting at 0 makes the first round check that the encoder wrote something at all.
    std::size_t previous = 0;
    for (int quality : {20, 50, 80, 95}) {
        const std::size_t size = encode(picture.view(), {quality, 0, 0}).size();
        EXPECT_GT(size, previous) << "quality " << quality;
        previous = size;
    }
}

TEST(JpegWriter, WritesTheDensityInDotsPerInch) {
    const PixelBuffer picture = texturedPicture(16, 16);
    struct Case {
        int dpiX, dpiY;
        int unit; // 0: no unit, only the aspect ratio
        int xDensity, yDensity;
    };
    // 1 and 65535 are the ends of the header's 16-bit field. Zero for both densities is allowed
    // and gives a 1 : 1 ratio without a unit.
    for (const Case& c :
         {Case{300, 300, 1, 300, 300}, Case{200, 600, 1, 200, 600}, Case{72, 96, 1, 72, 96},
          Case{1, 65535, 1, 1, 65535}, Case{0, 0, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.dpiX << " x " << c.dpiY);
        const Header header = readHeader(encode(picture.view(), {90, c.dpiX, c.dpiY}));
        EXPECT_TRUE(header.sawJfif);
        EXPECT_EQ(header.densityUnit, c.unit);
        EXPECT_EQ(header.xDensity, c.xDensity);
        EXPECT_EQ(header.yDensity, c.yDensity);
    }
}

TEST(JpegWriter, RefusesWhatItCannotWriteFaithfully) {
    const PixelBuffer picture = texturedPicture(16, 16);
    ImageView narrowStride = picture.view();
    // A row of 16 BGR pixels takes 48 bytes. With a stride of 47 each row would begin on the last
    // byte of the one before.
    narrowStride.stride -= 1;
    struct Case {
        const char* what;
        ImageView image;
        JpegWriteOptions options;
    };
    for (const Case& c :
         {Case{"quality 0", picture.view(), {0, 0, 0}},
          Case{"quality 101", picture.view(), {101, 0, 0}},
          Case{"only one density", picture.view(), {90, 300, 0}},
          Case{"negative density", picture.view(), {90, -300, 300}},
          Case{"density past 16 bits", picture.view(), {90, 65536, 300}},
          Case{"no pixels", ImageView{}, {}}, Case{"rows overlapping", narrowStride, {}}}) {
        JpegWriter writer;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        EXPECT_FALSE(writer.encode(c.image, c.options, &data, &size)) << c.what;
    }
}

TEST(JpegCodec, EveryPixelOrderIsWrittenAndReadAsItIs) {
    // One colour (red 200, green 40, blue 90) in rows padded past their width.
    const int width = 24, height = 16, padding = 5;
    const std::uint8_t red = 200, green = 40, blue = 90;
    // The usual luma weights in thousandths, with 500 added to round: 59800 + 23480 + 10260 + 500
    // = 94040, which gives 94.
    const int gray = (299 * red + 587 * green + 114 * blue + 500) / 1000;
    struct Layout {
        PixelOrder order;
        std::vector<std::uint8_t> pixel;
    };
    const std::vector<Layout> layouts = {{PixelOrder::Bgr, {blue, green, red}},
                                         {PixelOrder::Rgb, {red, green, blue}},
                                         {PixelOrder::Bgrx, {blue, green, red, 0xFF}},
                                         {PixelOrder::Gray, {std::uint8_t(gray)}}};
    for (const Layout& written : layouts) {
        // For BGR this is 24 * 3 + 5 = 77 bytes. A codec that took 72 for granted would drift five
        // bytes further in each row and mix padding into the colours.
        const std::size_t stride = width * written.pixel.size() + padding;
        Bytes pixels(stride * height, 0x55);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::copy(written.pixel.begin(), written.pixel.end(),
                          pixels.begin() + y * stride + x * written.pixel.size());
            }
        }
        // Braces with one value set the quality and leave the densities at their defaults. Quality
        // 100 keeps the rounding loss of a flat colour within the tolerance of 3 used below.
        const Bytes jpeg = encode({pixels.data(), width, height, stride, written.order}, {100});
        for (const Layout& read : layouts) {
            SCOPED_TRACE(testing::Message()
                         << "written " << int(written.order) << ", read " << int(read.order));
            // A gray JPEG has lost its colour, so each colour channel read from it must equal the
            // gray value.
            const bool grayOnly = written.order == PixelOrder::Gray;
            PixelBuffer out;
            ASSERT_TRUE(JpegReader().decode(jpeg.data(), jpeg.size(), 0, 0, read.order, out));
            // Decoded rows are packed, whatever padding the written picture had.
            ASSERT_EQ(out.stride, std::size_t(width) * read.pixel.size());
            for (std::size_t c = 0; c < read.pixel.size(); ++c) {
                // The fourth BGRX byte carries no picture data and must be exactly 0xFF, hence its
                // tolerance of 0.
                const bool filler = read.order == PixelOrder::Bgrx && c == 3;
                const int expected = grayOnly && !filler ? gray : read.pixel[c];
                EXPECT_NEAR(
                    out.bytes[(height / 2) * out.stride + (width / 2) * read.pixel.size() + c],
                    expected, filler ? 0 : 3);
            }
        }
    }
}

TEST(JpegReader, DecodesAtTheSmallestScaleThatCoversTheWantedSize) {
    const PixelBuffer picture = texturedPicture(1000, 750);
    const Bytes jpeg = encode(picture.view());
    struct Case {
        int minWidth, minHeight;
        int width, height; // libjpeg's M/8 sizes round up: 750/8 = 93.75 -> 94
    };
    // Both sides must be covered. For 126 x 94, 1/8 gives 125 x 94 and is one pixel too narrow, so
    // 2/8 is taken: 250 x 188. A wanted 0 makes no demand on that side, and a wish beyond the full
    // size gets the full size, never an enlargement.
    for (const Case& c :
         {Case{0, 0, 1000, 750}, Case{1, 1, 125, 94}, Case{125, 94, 125, 94},
          Case{126, 94, 250, 188}, Case{125, 95, 250, 188}, Case{140, 0, 250, 188},
          Case{0, 300, 500, 375}, Case{376, 10, 500, 375}, Case{875, 1, 875, 657},
          Case{876, 1, 1000, 750}, Case{1000, 750, 1000, 750}, Case{4000, 3000, 1000, 750}}) {
        SCOPED_TRACE(testing::Message() << "at least " << c.minWidth << " x " << c.minHeight);
        PixelBuffer out;
        ASSERT_TRUE(JpegReader().decode(jpeg.data(), jpeg.size(), c.minWidth, c.minHeight,
                                        PixelOrder::Rgb, out));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
    }
}

TEST(JpegReader, ReusesTheStorageOfItsOutput) {
    const Bytes large = encode(texturedPicture(400, 300).view());
    const Bytes small = encode(texturedPicture(200, 100).view());
    PixelBuffer out;
    ASSERT_TRUE(JpegReader().decode(large.data(), large.size(), 0, 0, PixelOrder::Bgr, out));
    const std::uint8_t* storage = out.bytes.data();
    // The small picture comes between two large ones: if it made the buffer give up its storage,
    // the third decode would have to allocate again and the address could change. BGR and RGB need
    // equally many bytes.
    ASSERT_TRUE(JpegReader().decode(small.data(), small.size(), 0, 0, PixelOrder::Bgr, out));
    ASSERT_TRUE(JpegReader().decode(large.data(), large.size(), 0, 0, PixelOrder::Rgb, out));
    EXPECT_EQ(out.bytes.data(), storage);
}

TEST(JpegReader, DecodesCameraFramesWithoutHuffmanTables) {
    // Without optimised coding libjpeg writes the standard tables, which is
    // what a camera that leaves them out of its MJPEG frames assumes.
    const PixelBuffer picture = texturedPicture(320, 240);
    const Bytes jpeg = encode(picture.view());
    // Checked from both sides below: the full file has Huffman tables and the frame has none, so
    // the removal is known to have taken effect.
    const Bytes frame = withoutHuffmanTables(jpeg);
    ASSERT_TRUE(hasMarker(headerSegments(jpeg), 0xC4));
    ASSERT_FALSE(hasMarker(headerSegments(frame), 0xC4));

    // A reader that has just read a picture with other tables must not reuse them.
    const Bytes progressive = progressiveJpeg(picture);
    // One reader serves the whole sequence on purpose. The progressive picture brings tables
    // fitted to its own content, and decoding the bare frame with those left over would give wrong
    // pixels or fail.
    JpegReader reader;
    PixelBuffer expected, decoded;
    ASSERT_TRUE(reader.decode(jpeg.data(), jpeg.size(), 0, 0, PixelOrder::Bgr, expected));
    ASSERT_TRUE(
        reader.decode(progressive.data(), progressive.size(), 0, 0, PixelOrder::Bgr, decoded));
    ASSERT_TRUE(reader.decode(frame.data(), frame.size(), 0, 0, PixelOrder::Bgr, decoded));
    EXPECT_TRUE(samePixels(decoded, expected));
    // The scaled path has to supply the missing tables as well: 2/8 of 320 x 240 is exactly 80 x
    // 60.
    ASSERT_TRUE(reader.decode(frame.data(), frame.size(), 80, 60, PixelOrder::Gray, decoded));
    EXPECT_EQ(decoded.width, 80);
}

TEST(JpegReader, AFrameLackingOnlyItsEndMarkerDecodesWhole) {
    const Bytes jpeg = encode(texturedPicture(320, 240).view());
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    // Just the two bytes of the end marker go; the coded data is complete, which is what sets this
    // frame apart from the cut ones refused in the next test.
    const Bytes frame(jpeg.begin(), jpeg.end() - 2);
    PixelBuffer expected, decoded;
    ASSERT_TRUE(JpegReader().decode(jpeg.data(), jpeg.size(), 0, 0, PixelOrder::Bgr, expected));
    ASSERT_TRUE(JpegReader().decode(frame.data(), frame.size(), 0, 0, PixelOrder::Bgr, decoded));
    EXPECT_TRUE(samePixels(decoded, expected));
}

TEST(JpegReader, RefusesDamagedDataWithoutCrashing) {
    const PixelBuffer picture = texturedPicture(320, 240);
    const Bytes jpeg = encode(picture.view());
    const Segment scan = headerSegments(jpeg).back();
    ASSERT_EQ(scan.marker, 0xDA);
    // First byte after the scan header, where coded data begins; cuts before it damage the header,
    // cuts from here on leave the size readable.
    const std::size_t codedStart = scan.start + scan.length;
    const auto cut = [&](std::size_t size) { return Bytes(jpeg.begin(), jpeg.begin() + size); };

    Bytes endInScan = jpeg;
    const std::size_t middle = (codedStart + jpeg.size()) / 2;
    // Plants an end marker halfway through, so the file finishes in a formally correct way with
    // half of its rows missing.
    endInScan[middle] = 0xFF;
    endInScan[middle + 1] = 0xD9;
    Bytes garbage(4000);
    // The fixed seed makes the garbage the same in each run, so a failure can be repeated.
    std::generate(garbage.begin(), garbage.end(), std::minstd_rand(3));
    Bytes garbageAfterStart = garbage;
    garbageAfterStart[0] = 0xFF;
    garbageAfterStart[1] = 0xD8;
    const Bytes progressive = progressiveJpeg(picture);

    struct Case {
        const char* what;
        Bytes data;
        bool sizeReadable; // the header before the coded data is whole
    };
    // In the last case each row can be decoded, just not in full detail, since a progressive file
    // refines the whole picture scan by scan. That still counts as damaged.
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"start marker only", cut(2), false},
        {"cut inside the header", cut(scan.start - 10), false},
        {"header without coded data", cut(codedStart), true},
        {"cut after a few rows", cut(codedStart + 500), true},
        {"cut in the middle", cut(middle), true},
        {"end marker in the middle of the coded data", endInScan, true},
        {"random bytes", garbage, false},
        {"random bytes after a start marker", garbageAfterStart, false},
        {"progressive picture missing its last scan",
         Bytes(progressive.begin(), progressive.begin() + lastScanStart(progressive)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JpegReader reader;
        PixelBuffer out;
        // The same reader is used for full size, reduced size and the size query, so each failure
        // must leave it fit for the next call.
        EXPECT_FALSE(reader.decode(c.data.data(), c.data.size(), 0, 0, PixelOrder::Bgr, out));
        EXPECT_FALSE(reader.decode(c.data.data(), c.data.size(), 40, 30, PixelOrder::Rgb, out));
        int width = 0, height = 0;
        EXPECT_EQ(reader.readSize(c.data.data(), c.data.size(), &width, &height), c.sizeReadable);
        if (c.sizeReadable) {
            EXPECT_EQ(width, 320);
            EXPECT_EQ(height, 240);
        }
    }
    // The complete progressive file decodes, so its refusal above is due to the missing scan and
    // not to the format.
    PixelBuffer out;
    EXPECT_TRUE(
        JpegReader().decode(progressive.data(), progressive.size(), 0, 0, PixelOrder::Bgr, out));
}

// The picture with the size in its frame header changed to `width` x
// `height`: what a damaged or hostile file states costs a few bytes.
Bytes statingSize(Bytes jpeg, int width, int height) {
    // Both sides are stored big-endian, height first, after the marker, the length and one byte of
    // precision. 40000 is 0x9C40 and becomes 0x9C, 0x40. The pixel data stays as it was, so a file
    // with a larger stated size is consistent just in its header.
    for (const Segment& s : headerSegments(jpeg)) {
        if (s.marker == 0xC0) {
            jpeg[s.start + 5] = std::uint8_t(height >> 8);
            jpeg[s.start + 6] = std::uint8_t(height);
            jpeg[s.start + 7] = std::uint8_t(width >> 8);
            jpeg[s.start + 8] = std::uint8_t(width);
        }
    }
    return jpeg;
}

TEST(JpegReader, RefusesPicturesOverItsLimitBeforeAllocating) {
    const Bytes small = encode(texturedPicture(32, 16).view());
    struct Case {
        const char* what;
        int width;
        int height;
        std::size_t limit;
        bool sizeReadable;
    };
    // The limit is inclusive and counts pixels, not sides: 32 x 16 = 512 passes at 512 and fails
    // at 511, and a single row of 65500 fails at 65499.
    const std::vector<Case> cases = {
        {"40000 x 40000 against the default limit", 40000, 40000, kMostPicturePixels, false},
        {"the largest JPEG against the default limit", 65500, 65500, kMostPicturePixels, false},
        {"one pixel over a limit", 32, 16, 32 * 16 - 1, false},
        {"exactly at a limit", 32, 16, 32 * 16, true},
        {"a long sliver over a limit", 65500, 1, 65499, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = statingSize(small, c.width, c.height);
        JpegReader reader(c.limit);
        int width = 0, height = 0;
        // The size query applies the limit too, so a caller learns of an oversized picture before
        // trying to decode it.
        EXPECT_EQ(reader.readSize(data.data(), data.size(), &width, &height), c.sizeReadable);
        PixelBuffer out;
        EXPECT_EQ(reader.decode(data.data(), data.size(), 0, 0, PixelOrder::Bgr, out),
                  c.sizeReadable);
        EXPECT_EQ(reader.decode(data.data(), data.size(), 8, 4, PixelOrder::Rgb, out),
                  c.sizeReadable);
        // A capacity of 0 shows that the refusal came before any memory was reserved for the
        // pixels.
        if (!c.sizeReadable)
            EXPECT_EQ(out.bytes.capacity(), 0u);
    }
    // A reader's limit can change between pictures, as a camera's frame size does.
    JpegReader reader(16);
    PixelBuffer out;
    EXPECT_FALSE(reader.decode(small.data(), small.size(), 0, 0, PixelOrder::Bgr, out));
    // Raises the limit from 16 to 512 pixels, exactly this picture's size, on a reader that has
    // just refused it.
    reader.limitPixels(32 * 16);
    EXPECT_TRUE(reader.decode(small.data(), small.size(), 0, 0, PixelOrder::Bgr, out));
}

using WholeFile = TempFolder;

TEST_F(WholeFile, IsReadWholeOrNotAtAll) {
    const Bytes content = encode(texturedPicture(64, 64).view());
    const fs::path photo = folder / "photo.jpg";
    ASSERT_TRUE(writeFileAtomically(photo, content.data(), content.size()));
    std::ofstream(folder / "empty.jpg").close();
    fs::create_directory(folder / "folder.jpg");

    // Filled beforehand to show that reading replaces the old content and does not append to it.
    Bytes bytes(10, 0xAA);
    ASSERT_TRUE(readWholeFile(photo, bytes));
    EXPECT_EQ(bytes, content);
    // The third argument is the largest size accepted: the file's exact length passes, one byte
    // less is refused.
    EXPECT_TRUE(readWholeFile(photo, bytes, content.size()));
    EXPECT_FALSE(readWholeFile(photo, bytes, content.size() - 1));
    EXPECT_FALSE(readWholeFile(folder / "missing.jpg", bytes));
    // An empty file counts as a failure, like a missing one, so success always means there are
    // bytes to decode.
    EXPECT_FALSE(readWholeFile(folder / "empty.jpg", bytes));
    EXPECT_FALSE(readWholeFile(folder / "folder.jpg", bytes));
}

using AtomicWrite = TempFolder;

TEST_F(AtomicWrite, LeavesTheWholeFileAndNothingElse) {
    const PixelBuffer first = texturedPicture(120, 90);
    const PixelBuffer second = texturedPicture(90, 120);
    const fs::path photo = folder / "photo.jpg";
    JpegWriter writer;

    ASSERT_TRUE(writer.writeFile(photo, first.view(), {80, 300, 300}));
    // The expected bytes come from a fresh writer, so this also shows that a writer used before
    // carries nothing over into the next picture.
    EXPECT_EQ(fileBytes(photo), encode(first.view(), {80, 300, 300}));
    ASSERT_TRUE(writer.writeFile(photo, second.view(), {60}));
    EXPECT_EQ(fileBytes(photo), encode(second.view(), {60}));
    // No temporary file may remain beside the photograph after it has been replaced.
    EXPECT_EQ(names(), std::vector<std::string>{"photo.jpg"});
}

TEST_F(AtomicWrite, AFailureLeavesTheEarlierFileAsItWas) {
    const PixelBuffer picture = texturedPicture(120, 90);
    const fs::path photo = folder / "photo.jpg";
    JpegWriter writer;
    ASSERT_TRUE(writer.writeFile(photo, picture.view(), {80}));
    const Bytes before = fileBytes(photo);

    EXPECT_FALSE(writer.writeFile(photo, picture.view(), {0}));
    EXPECT_FALSE(writer.writeFile(photo, ImageView{}, {80}));
    EXPECT_FALSE(writer.writeFile(folder / "missing" / "photo.jpg", picture.view(), {80}));
    // A file cannot take the place of a directory, so this write fails although its data and its
    // folder are in order.
    fs::create_directory(folder / "taken.jpg");
    EXPECT_FALSE(writeFileAtomically(folder / "taken.jpg", before.data(), before.size()));

    EXPECT_EQ(fileBytes(photo), before);
    // None of the failed attempts may leave a partly written file behind, so the folder holds the
    // photograph and the directory made above.
    EXPECT_EQ(names(), (std::vector<std::string>{"photo.jpg", "taken.jpg"}));
}
