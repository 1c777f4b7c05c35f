#include "jpeg_errors.h"

#include <jerror.h>

namespace pixolancer {
namespace {

JpegErrors& errorsOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(errorsOf(info).exit, 1);
}

void dropMessage(j_common_ptr) {}

void judgeMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return; // trace output
    }
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:    // coded data ends before the picture does
    case JWRN_HUFF_BAD_CODE: // coded data corrupt
    case JWRN_MUST_RESYNC:   // restart markers lost
        jumpBack(info);
    case JWRN_JPEG_EOF:
        errorsOf(info).dataEnded = true;
        break;
    default: // metadata oddities and stray bytes between segments are harmless
        break;
    }
    ++info->err->num_warnings;
}

} // namespace

void attachJpegErrors(jpeg_common_struct& info, JpegErrors& errors) {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.output_message = dropMessage;
    errors.manager.emit_message = judgeMessage;
}

} // namespace pixolancer
