#include "jpeg/jpeg_codec.h"
#include "picture/image_allocator.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

namespace {

// Whether the mapping that holds `address` asks for huge pages ("hg" among
// its flags in /proc/self/smaps).
bool asksForHugePages(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = std::uintptr_t(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

// Somewhere in the middle of the storage, past any page shared with its header.
const void* middleOf(const std::uint8_t* data, std::size_t size) {
    return data + size / 2;
}

} // namespace

TEST(HugePages, FullSizeFramesAskForThemSmallImagesDoNot) {
    pixolancer::useHugePagesForBigPictures();
    struct Case {
        cv::Size size;
        bool huge;
    };
    for (const Case c :
         {Case{{4208, 3120}, true}, Case{{1920, 1080}, true}, Case{{320, 240}, false}}) {
        cv::Mat frame(c.size, CV_8UC3, cv::Scalar::all(0));
        EXPECT_EQ(asksForHugePages(middleOf(frame.data, frame.total() * frame.elemSize())), c.huge)
            << c.size;
    }
}

TEST(HugePages, DecodeBufferOfAFullSizeFrameAsksForThem) {
    pixolancer::PixelBuffer buffer;
    buffer.reshape(4208, 3120, pixolancer::PixelOrder::Bgr);
    EXPECT_EQ(buffer.bytes.size(), std::size_t(4208) * 3120 * 3);
    EXPECT_TRUE(asksForHugePages(middleOf(buffer.bytes.data(), buffer.bytes.size())));
    // Grown again, it keeps what it has made when that is enough.
    const std::uint8_t* before = buffer.bytes.data();
    buffer.reshape(1920, 1080, pixolancer::PixelOrder::Bgr);
    EXPECT_EQ(buffer.bytes.data(), before);
}
