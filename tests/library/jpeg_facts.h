// What a test needs to know of a JPEG file, read with libjpeg itself.
#pragma once

#include <array>
#include <string>

struct JpegFacts {
    bool decoded = false; // header read and every scanline decoded
    int width = 0;
    int height = 0;
    int densityUnit = 0; // 1: dots per inch
    int densityX = 0;
    int densityY = 0;
    std::array<int, 64> luminanceTable{}; // natural order
    double meanLevel = 0;                 // of all samples, 0..255
};

JpegFacts readJpegFacts(const std::string& path);

// Entry `i` (natural order) of the luminance table libjpeg writes for `quality`.
int luminanceEntryFor(int quality, int i);
