// A photographed page for the benchmarks: paper lit unevenly, lines of dark
// glyphs and sensor noise, so that the JPEG data is as dense as a real
// photograph's.
#pragma once

#include "jpeg/jpeg_codec.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace bench {

inline bool writePagePhotograph(const std::string& path, int width, int height) {
    pixolancer::PixelBuffer page;
    page.reshape(width, height, pixolancer::PixelOrder::Bgr);
    std::minstd_rand random(2024);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = page.bytes.data() + std::size_t(y) * page.stride;
        const bool textRow = (y / 24) % 3 != 2 && y % 24 < 17;
        for (int x = 0; x < width; ++x) {
            const int light = 205 + 30 * (x + y) / (width + height);
            const bool ink = textRow && (x / 11 + y / 24 * 7) % 5 != 0 && random() % 7 < 3;
            const int base = ink ? 45 : light;
            const int grain = int(random() % 25) - 12;
            row[3 * x + 0] = std::uint8_t(std::clamp(base - 8 + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp(base - 2 + grain, 0, 255));
            row[3 * x + 2] = std::uint8_t(std::clamp(base + grain, 0, 255));
        }
    }
    return pixolancer::JpegWriter().writeFile(path, page.view(), {90});
}

} // namespace bench
