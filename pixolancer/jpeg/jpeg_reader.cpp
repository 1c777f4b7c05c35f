#include "jpeg_codec.h"
#include "jpeg_color_space.h"
#include "jpeg_errors.h"

#include <algorithm>
#include <new>

namespace pixolancer {
namespace {

// The smallest M/8 whose output still covers minWidth x minHeight; full size
// when none does or when nothing is asked for.
void chooseScale(jpeg_decompress_struct& info, int minWidth, int minHeight) {
    info.scale_denom = 8;
    info.scale_num = 8;
    if (minWidth <= 0 && minHeight <= 0) {
        return;
    }
    for (unsigned num = 1; num < 8; ++num) {
        info.scale_num = num;
        jpeg_calc_output_dimensions(&info);
        if (info.output_width >= JDIMENSION(std::max(minWidth, 0)) &&
            info.output_height >= JDIMENSION(std::max(minHeight, 0))) {
            return;
        }
    }
    info.scale_num = 8;
}

bool reshapeFor(PixelBuffer& out, const jpeg_decompress_struct& info, PixelOrder order) {
    try {
        out.reshape(int(info.output_width), int(info.output_height), order);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A fresh decompressor on `data`, its header read; libjpeg's errors jump to
// the setjmp of the caller, who destroys `info` in every case. False for a
// picture of more than `mostPixels`: even a scaled decode allocates in
// proportion to the whole picture (the coefficients of a progressive one).
bool readHeader(jpeg_decompress_struct& info, const std::uint8_t* data, std::size_t size,
                std::size_t mostPixels) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    return std::size_t(info.image_width) * info.image_height <= mostPixels;
}

} // namespace

bool JpegReader::readSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
    if (data == nullptr || size == 0) {
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors;
    attachJpegErrors(reinterpret_cast<jpeg_common_struct&>(info), errors);
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool fits = readHeader(info, data, size, mostPixels_);
    *width = int(info.image_width);
    *height = int(info.image_height);
    jpeg_destroy_decompress(&info);
    return fits;
}

bool JpegReader::decode(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight,
                        PixelOrder order, PixelBuffer& out) {
    if (data == nullptr || size == 0) {
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors;
    attachJpegErrors(reinterpret_cast<jpeg_common_struct&>(info), errors);
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (!readHeader(info, data, size, mostPixels_)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = colorSpaceOf(order);
    chooseScale(info, minWidth, minHeight);
    if (fast_) {
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        info.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&info);
    if (!reshapeFor(out, info, order)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    constexpr JDIMENSION batch = 16;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[batch];
        const JDIMENSION count = std::min(batch, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = out.bytes.data() + (info.output_scanline + i) * out.stride;
        }
        jpeg_read_scanlines(&info, rows, count);
    }
    // A single scan that needed no bit past the data is whole even without
    // its end marker; a picture of several scans may have lost whole scans.
    const bool whole = !(errors.dataEnded && jpeg_has_multiple_scans(&info));
    jpeg_destroy_decompress(&info);
    return whole;
}

} // namespace pixolancer
