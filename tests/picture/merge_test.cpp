/*
 * Checks mergePictures() on real files: the tests write one-colour JPEGs into a temporary folder,
 * merge them, and look at the result's size, pixels or header, or at what a failure leaves behind.
 * MergeFolder makes the folder before each test, deletes it afterwards, and has the helpers to
 * write and read pictures. MergeJoins runs one test over a table of layouts. JPEG does not keep
 * colours exactly, so pixels are compared with a tolerance.
 */
#include "picture/merge.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace pixolancer {
namespace {

namespace fs = std::filesystem;

class MergeFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "merge-XXXXXX").string();
        // mkdtemp() writes the folder's real name over the X's, so it needs a writable buffer, and
        // folder_ can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A JPEG of one colour.
    std::string picture(const std::string& name, cv::Size size, const cv::Scalar& colour) {
        const cv::Mat bgr(size, CV_8UC3, colour);
        const std::string path = (folder_ / name).string();
        JpegWriter writer;
        // EXPECT and not ASSERT, which returns without a value and so works only in void
        // functions.
        EXPECT_TRUE(writer.writeFile(
            path, {bgr.data, bgr.cols, bgr.rows, bgr.step, PixelOrder::Bgr}, {95, 0, 0}));
        return path;
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Gives an empty Mat if the file cannot be read or decoded, so the callers' check of the size
    // also catches that and comes before any pixel is read.
    static cv::Mat read(const std::string& path) {
        std::vector<std::uint8_t> bytes;
        PixelBuffer pixels;
        JpegReader reader;
        if (!readWholeFile(path, bytes) ||
            !reader.decode(bytes.data(), bytes.size(), 0, 0, PixelOrder::Bgr, pixels))
            return {};
        return cv::Mat(pixels.height, pixels.width, CV_8UC3, pixels.bytes.data(), pixels.stride)
            .clone();
    }

    fs::path folder_;
};

// In OpenCV's order: blue, green, red.
const cv::Scalar red(0, 0, 255), blue(255, 0, 0), white(255, 255, 255);

// 40 levels leave room for JPEG losses, yet red, blue and white differ by 255 in at least one
// channel and cannot be confused.
bool near(const cv::Mat& bgr, cv::Point at, const cv::Scalar& colour) {
    const cv::Vec3b p = bgr.at<cv::Vec3b>(at);
    return std::abs(p[0] - colour[0]) < 40 && std::abs(p[1] - colour[1]) < 40 &&
           std::abs(p[2] - colour[2]) < 40;
}

// One layout: the pictures that go in, and where each must appear in the merged one. The two
// centres prove the order as well as the place.
struct Join {
    int direction;
    cv::Size front, back;
    cv::Size merged;
    cv::Point frontCentre, backCentre;
    std::vector<cv::Point> whites; // the gap and the margins of the smaller picture
};

class MergeJoins : public MergeFolder, public testing::WithParamInterface<Join> {};

TEST_P(MergeJoins, JoinsFrontFirstWithAWhiteGap) {
    const Join join = GetParam();
    const std::string out = path("mergedok.jpg");
    ASSERT_TRUE(
        mergePictures({picture("front.jpg", join.front, red), picture("back.jpg", join.back, blue)},
                      join.direction, 10, out, {80, 209, 209}));
    const cv::Mat merged = read(out);
    ASSERT_EQ(merged.size(), join.merged);
    EXPECT_TRUE(near(merged, join.frontCentre, red));
    EXPECT_TRUE(near(merged, join.backCentre, blue));
    for (const cv::Point& p : join.whites)
        EXPECT_TRUE(near(merged, p, white)) << p;
}

// The second case in numbers: 300 + 10 + 200 = 510 wide; the back picture starts at x = 310, so
// its centre is at 410. Being 100 tall in 200, it fills y = 50 to 150, which leaves y = 20 and 180
// white.
INSTANTIATE_TEST_SUITE_P(
    , MergeJoins,
    testing::Values(
        // Side by side: w1 + 10 + w2 wide, as tall as the taller.
        Join{1, {300, 200}, {300, 200}, {610, 200}, {150, 100}, {460, 100}, {{305, 100}}},
        Join{1,
             {300, 200},
             {200, 100},
             {510, 200},
             {150, 100},
             {410, 100},
             {{305, 100}, {410, 20}, {410, 180}}},
        // One above the other: as wide as the wider, h1 + 10 + h2 tall.
        Join{0, {300, 200}, {300, 200}, {300, 410}, {150, 100}, {150, 310}, {{150, 205}}},
        Join{0,
             {200, 100},
             {300, 200},
             {300, 310},
             {150, 50},
             {150, 210},
             {{150, 105}, {20, 50}, {280, 50}}}));

TEST_F(MergeFolder, WritesDpiAndQualityIntoTheMergedFile) {
    const std::vector<std::string> shots{picture("a.jpg", {400, 300}, red),
                                         picture("b.jpg", {400, 300}, blue)};
    // The two merges differ only in quality, so the difference in file size comes from that alone.
    // Unequal densities would show up x and y being swapped.
    ASSERT_TRUE(mergePictures(shots, 1, 10, path("fine.jpg"), {95, 300, 150}));
    ASSERT_TRUE(mergePictures(shots, 1, 10, path("coarse.jpg"), {20, 300, 150}));
    EXPECT_GT(fs::file_size(path("fine.jpg")), fs::file_size(path("coarse.jpg")));

    // JFIF header: density unit 1 (dots per inch), then x and y density.
    std::ifstream file(path("fine.jpg"), std::ios::binary);
    // The densities are stored high byte first: 300 is the bytes 1 and 44, and 1 << 8 | 44 gives
    // 300 back.
    unsigned char header[18] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(header + 6), 4), "JFIF");
    EXPECT_EQ(header[13], 1);
    EXPECT_EQ(header[14] << 8 | header[15], 300);
    EXPECT_EQ(header[16] << 8 | header[17], 150);
}

TEST_F(MergeFolder, FailsAndWritesNothing) {
    const std::string good = picture("good.jpg", {100, 80}, red);
    const std::string corrupt = path("corrupt.jpg");
    // Begins with a JPEG's marker bytes, so a look at the start of the file is not enough to turn
    // it down.
    std::ofstream(corrupt, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
    const std::string out = path("merged.jpg");
    // Each case has one thing wrong and the rest valid, so a refusal can be put down to that.
    const struct {
        const char* why;
        std::vector<std::string> paths;
        int direction;
        int gap;
        std::string out;
    } failures[] = {
        {"no picture", {}, 1, 10, out},
        {"a missing picture", {good, path("missing.jpg")}, 1, 10, out},
        {"a corrupt picture", {corrupt, good}, 0, 10, out},
        {"an unknown direction", {good, good}, 2, 10, out},
        {"a negative gap", {good, good}, 1, -1, out},
        {"an unwritable place", {good, good}, 1, 10, path("no/such/folder/merged.jpg")},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(mergePictures(f.paths, f.direction, f.gap, f.out, {75, 0, 0})) << f.why;
        EXPECT_FALSE(fs::exists(f.out)) << f.why;
    }
    // The two left are good.jpg and corrupt.jpg.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2)
        << "no temporary file left behind";
}

TEST_F(MergeFolder, OnePictureIsWrittenAsItIs) {
    ASSERT_TRUE(
        mergePictures({picture("only.jpg", {120, 90}, red)}, 0, 10, path("out.jpg"), {90, 0, 0}));
    const cv::Mat merged = read(path("out.jpg"));
    // Still 120 x 90: with nothing to join, the gap of 10 adds no height.
    ASSERT_EQ(merged.size(), cv::Size(120, 90));
    EXPECT_TRUE(near(merged, {60, 45}, red));
}

} // namespace
} // namespace pixolancer
