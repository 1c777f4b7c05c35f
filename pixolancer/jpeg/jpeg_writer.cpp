/*
 * Compresses an image view into JPEG bytes in memory, using a libjpeg destination whose callbacks
 * fill one buffer that lives as long as the writer. Starting the compression gets the buffer
 * ready, libjpeg asks for more room whenever it is full, and finishing records the length. The
 * pointer handed out by encode() leads into that buffer, so a later encode() or a reserve() that
 * grows it makes the earlier result invalid.
 */
#include "jpeg_codec.h"
#include "jpeg_color_space.h"
#include "jpeg_errors.h"

#include <jerror.h>
#include <new>

namespace pixolancer {

namespace {

// Where libjpeg's output goes: kept and grown between pictures, never shrunk.
struct CompressedData {
    // Its size, not its capacity, is the room libjpeg may fill; the picture is only the first
    // `written` bytes.
    std::vector<std::uint8_t> buffer;
    std::size_t written = 0;
};

constexpr std::size_t kFirstBufferBytes = 64 * 1024;
constexpr int kMaxDensity = 65535; // JFIF stores it in 16 bits

CompressedData& outputOf(j_compress_ptr info) {
    return *static_cast<CompressedData*>(info->client_data);
}

// Grows the buffer to at least `size`; libjpeg's out-of-memory error when it cannot.
void growTo(j_compress_ptr info, std::size_t size) {
    auto& output = outputOf(info);
    bool grown = true;
    try {
        if (output.buffer.size() < size) {
            output.buffer.resize(size);
        }
    } catch (const std::bad_alloc&) {
        grown = false; // no jump out of a handler: the exception would never be freed
    }
    if (!grown) {
        // Jumps to the setjmp in encode(), which then returns false.
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
}

void startBuffer(j_compress_ptr info) {
    growTo(info, kFirstBufferBytes);
    auto& output = outputOf(info);
    info->dest->next_output_byte = output.buffer.data();
    info->dest->free_in_buffer = output.buffer.size();
}

// Called when the buffer is full.
boolean growBuffer(j_compress_ptr info) {
    auto& output = outputOf(info);
    // libjpeg calls this only with the whole buffer used, whatever free_in_buffer says. Full at
    // 65536 bytes, it grows to 131072 and writing goes on at offset 65536.
    const std::size_t used = output.buffer.size();
    growTo(info, used * 2);
    // Taken from data() anew, because growing may have moved the bytes.
    info->dest->next_output_byte = output.buffer.data() + used;
    info->dest->free_in_buffer = output.buffer.size() - used;
    return TRUE;
}

void finishBuffer(j_compress_ptr info) {
    auto& output = outputOf(info);
    // With 131072 bytes of buffer and 31072 still free, 100000 were written.
    output.written = output.buffer.size() - info->dest->free_in_buffer;
}

bool isValid(const ImageView& image) {
    return image.data != nullptr && image.width > 0 && image.height > 0 &&
           image.width <= JPEG_MAX_DIMENSION && image.height <= JPEG_MAX_DIMENSION &&
           image.stride >= std::size_t(image.width) * bytesPerPixel(image.order);
}

bool isValid(const JpegWriteOptions& options) {
    // Both zero means no density is given; a single zero, such as 300 by 0, is refused, so
    // encode() need only look at dpiX.
    const bool noDensity = options.dpiX == 0 && options.dpiY == 0;
    const bool density = options.dpiX >= 1 && options.dpiX <= kMaxDensity && options.dpiY >= 1 &&
                         options.dpiY <= kMaxDensity;
    return options.quality >= 1 && options.quality <= 100 && (noDensity || density);
}

} // namespace

struct JpegWriter::State {
    CompressedData output;
};

JpegWriter::JpegWriter() : state_(std::make_unique<State>()) {}

// Defined here because State must be complete where it is deleted.
JpegWriter::~JpegWriter() = default;

bool JpegWriter::encode(const ImageView& image, const JpegWriteOptions& options,
                        const std::uint8_t** data, std::size_t* size) {
    if (!isValid(image) || !isValid(options)) {
        return false;
    }
    jpeg_compress_struct info{};
    JpegErrors errors;
    jpeg_destination_mgr destination{};
    destination.init_destination = startBuffer;
    destination.empty_output_buffer = growBuffer;
    destination.term_destination = finishBuffer;
    attachJpegErrors(reinterpret_cast<jpeg_common_struct&>(info), errors);
    // Errors from any libjpeg call below land here, with `*data` and `*size` still untouched.
    if (setjmp(errors.exit)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.client_data = &state_->output;
    // Set after jpeg_create_compress, which clears this field.
    info.dest = &destination;
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = bytesPerPixel(image.order);
    info.in_color_space = colorSpaceOf(image.order);
    // Needs in_color_space already set, and resets quality and density, so those follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.dpiX != 0) {
        info.write_JFIF_header = TRUE;
        info.density_unit = 1; // dots per inch
        info.X_density = UINT16(options.dpiX);
        info.Y_density = UINT16(options.dpiY);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them.
        auto row = const_cast<JSAMPROW>(image.data + info.next_scanline * image.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last bytes and calls finishBuffer; until then `written` is not this picture's
    // length.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    *data = state_->output.buffer.data();
    *size = state_->output.written;
    return true;
}

void JpegWriter::reserve(std::size_t bytes) {
    // Resizes rather than reserves, since the callbacks go by size().
    if (state_->output.buffer.size() < bytes)
        state_->output.buffer.resize(bytes); // zero-filled: every page touched
}

bool JpegWriter::writeFile(const std::string& path, const ImageView& image,
                           const JpegWriteOptions& options) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    return encode(image, options, &data, &size) && writeFileAtomically(path, data, size);
}

} // namespace pixolancer
