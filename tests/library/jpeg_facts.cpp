/*
 * Reads a JPEG's size, density, luminance table and mean sample level by decoding it with libjpeg,
 * and computes the table entry to expect for a given quality. A fatal libjpeg error jumps back
 * into readJpegFacts, which then returns default facts.
 */
#include "jpeg_facts.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// `manager` must stay the first member: libjpeg hands back only a pointer to it, which leave()
// casts to the whole struct.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

// The example luminance table of the JPEG standard (Annex K), natural order.
constexpr int kStandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

} // namespace

// Quality 75 gives scale 50, so entry 0 is (16 * 50 + 50) / 100 = 8. At quality 100 the scale is 0
// and the clamp lifts each entry to 1. `quality` must not be 0, as it is a divisor.
int luminanceEntryFor(int quality, int i) {
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    return std::clamp((kStandardLuminance[i] * scale + 50) / 100, 1, 255);
}

JpegFacts readJpegFacts(const std::string& path) {
    JpegFacts facts;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return facts;
    jpeg_decompress_struct info{};
    ErrorExit error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leave;
    // Set before the first libjpeg call that can fail, since leave() needs a valid place to jump
    // to.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return JpegFacts{};
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    facts.width = static_cast<int>(info.image_width);
    facts.height = static_cast<int>(info.image_height);
    if (info.saw_JFIF_marker) {
        facts.densityUnit = info.density_unit;
        facts.densityX = info.X_density;
        facts.densityY = info.Y_density;
    }
    if (info.quant_tbl_ptrs[0])
        for (int i = 0; i < 64; ++i)
            facts.luminanceTable[i] = info.quant_tbl_ptrs[0]->quantval[i];
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(info.output_width * info.output_components);
    double sum = 0;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (JSAMPLE sample : row)
            sum += sample;
    }
    facts.meanLevel = sum / (static_cast<double>(row.size()) * info.output_height);
    jpeg_finish_decompress(&info);
    // Damaged data that libjpeg can work around only raises warnings, so the other facts may be
    // filled in while `decoded` is false. Read after the finish call, which can still add
    // warnings.
    facts.decoded = error.manager.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return facts;
}
