/*
 * Turns a flat four-colour picture into the bytes a camera would deliver, and reads the four
 * colours back out of a decoded picture. A BGR matrix goes through the JPEG encoder, whose output
 * can then lose its Huffman tables or its tail, or through one I420 conversion from which the raw
 * YUV layouts are repacked. JPEG and chroma subsampling are lossy, so pictures are compared by
 * patch averages within a tolerance rather than byte for byte. The functions share no state and
 * hand back results that own their data.
 */
#include "test_frames.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <linux/videodev2.h>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace ombra_test {

// With an odd size the right and bottom quadrants take the extra pixel: width 5 gives columns 0-1
// and 2-4, so no pixel is left unset.
cv::Mat quadrantPicture(cv::Size size, const Quadrants& colors) {
    cv::Mat picture(size, CV_8UC3);
    const int halfW = size.width / 2;
    const int halfH = size.height / 2;
    picture(cv::Rect(0, 0, halfW, halfH)).setTo(cv::Scalar(colors[0]));
    picture(cv::Rect(halfW, 0, size.width - halfW, halfH)).setTo(cv::Scalar(colors[1]));
    picture(cv::Rect(0, halfH, halfW, size.height - halfH)).setTo(cv::Scalar(colors[2]));
    picture(cv::Rect(halfW, halfH, size.width - halfW, size.height - halfH))
        .setTo(cv::Scalar(colors[3]));
    return picture;
}

// Averages a patch an eighth of the picture wide and high, well inside the quadrant, so colours
// blended at the borders don't count. At 640x480 the first patch is 80x60 at (120, 90), far from
// the border at column 320. Sides need at least 8 pixels for the patch to hold any.
Quadrants quadrantColors(const cv::Mat& bgr) {
    Quadrants colors;
    const int w = bgr.cols;
    const int h = bgr.rows;
    const cv::Point centres[4] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        const cv::Rect patch(centres[i].x - w / 16, centres[i].y - h / 16, w / 8, h / 8);
        const cv::Scalar mean = cv::mean(bgr(patch));
        colors[i] = cv::Vec3b(cv::saturate_cast<uchar>(mean[0]), cv::saturate_cast<uchar>(mean[1]),
                              cv::saturate_cast<uchar>(mean[2]));
    }
    return colors;
}

// The tolerance is inclusive: at 10, 200 matches 210 but not 211.
bool sameQuadrants(const Quadrants& seen, const Quadrants& expected, int tolerance) {
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(seen[i][c]) - int(expected[i][c])) > tolerance)
                return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> encodeMjpeg(const cv::Mat& bgr, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Must be in place before the compressor is created, which can already report errors. The
    // standard handler ends the process on a fatal error, so no error return is checked below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes the library allocate and grow one itself; `data` and
    // `size` are final after jpeg_finish_compress.
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(bgr.cols);
    info.image_height = JDIMENSION(bgr.rows);
    info.input_components = 3;
    // Takes OpenCV's byte order as it is. It has to be set before jpeg_set_defaults, which derives
    // the JPEG's own colour space and components from it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // 4:2:2, as UVC cameras encode their YUYV sensor data.
    info.comp_info[0].h_samp_factor = 2;
    // Overrides the 2x2 luma sampling chosen by jpeg_set_defaults, so it has to come after that
    // call and before compression starts.
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline. Fetching each row by pointer also copes with
    // matrices whose rows have padding.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> jpeg(data, data + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the output buffer; it belongs to the caller and
    // came from malloc.
    std::free(data);
    return jpeg;
}

std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> stripped(jpeg.begin(), jpeg.begin() + 2); // SOI
    std::size_t at = 2;
    bool removed = false;
    // Walks the header segment by segment. A stated length counts its own two bytes but not the
    // marker's: FF C4 01 A2 states 418, so the next segment starts 420 bytes on.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA) // start of scan: the rest is coded data
            break;
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker != 0xC4)
            stripped.insert(stripped.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        else
            removed = true;
        at += 2 + length;
    }
    // Without this a test could pass on a frame that still has its tables.
    if (!removed)
        throw std::runtime_error("no Huffman table to remove");
    // `at` now stands on the start of scan, so its header, the coded data and the end marker are
    // copied unchanged.
    stripped.insert(stripped.end(), jpeg.begin() + at, jpeg.end());
    return stripped;
}

// `fraction` must lie within 0 to 1; the length is rounded down, so half of 1001 bytes is 500.
std::vector<std::uint8_t> cutShort(const std::vector<std::uint8_t>& jpeg, double fraction) {
    return {jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * fraction)};
}

std::vector<std::uint8_t> rawFrame(const cv::Mat& bgr, std::uint32_t pixelFormat) {
    const int w = bgr.cols;
    const int h = bgr.rows;
    cv::Mat i420;
    // Needs even width and height. The result is one block of Y, U and V planes: at 640x480, U
    // starts at byte 307200 and V at 384000, 460800 bytes in all.
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    const std::uint8_t* y = i420.data;
    const std::uint8_t* u = y + w * h;
    const std::uint8_t* v = u + w * h / 4;
    // Looks up the chroma sample shared by a 2x2 block. At width 640, row 5 and column 6 give 2 *
    // 320 + 3 = 643, the same as row 4, so the 4:2:2 formats repeat each chroma line.
    auto chroma = [&](const std::uint8_t* plane, int row, int column) {
        return plane[(row / 2) * (w / 2) + column / 2];
    };
    std::vector<std::uint8_t> frame;
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < w; column += 2) {
                const std::uint8_t y0 = y[row * w + column];
                const std::uint8_t y1 = y[row * w + column + 1];
                const std::uint8_t cb = chroma(u, row, column);
                const std::uint8_t cr = chroma(v, row, column);
                if (pixelFormat == V4L2_PIX_FMT_YUYV)
                    frame.insert(frame.end(), {y0, cb, y1, cr});
                else
                    frame.insert(frame.end(), {cb, y0, cr, y1});
            }
        }
        break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
        frame.assign(y, y + w * h);
        for (int i = 0; i < w * h / 4; ++i) {
            if (pixelFormat == V4L2_PIX_FMT_NV12)
                frame.insert(frame.end(), {u[i], v[i]});
            else
                frame.insert(frame.end(), {v[i], u[i]});
        }
        break;
    case V4L2_PIX_FMT_YUV420:
        frame.assign(i420.datastart, i420.dataend);
        break;
    case V4L2_PIX_FMT_YVU420:
        frame.assign(y, y + w * h);
        frame.insert(frame.end(), v, v + w * h / 4);
        frame.insert(frame.end(), u, u + w * h / 4);
        break;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: {
        // Either branch fills a matrix of its own without gaps, so datastart to dataend is exactly
        // the picture. For `bgr` itself that range could cover a larger parent image.
        cv::Mat packed;
        if (pixelFormat == V4L2_PIX_FMT_RGB24)
            cv::cvtColor(bgr, packed, cv::COLOR_BGR2RGB);
        else
            packed = bgr.clone();
        frame.assign(packed.datastart, packed.dataend);
        break;
    }
    case V4L2_PIX_FMT_GREY: {
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        frame.assign(gray.datastart, gray.dataend);
        break;
    }
    default:
        throw std::runtime_error("no such raw format here");
    }
    return frame;
}

} // namespace ombra_test
