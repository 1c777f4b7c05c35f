// libjpeg's error handling for a codec inside a long-running station: a fatal
// error jumps back to the caller's setjmp instead of ending the process, no
// message reaches stderr, and a warning that the picture would come out
// damaged is made fatal too.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace pixolancer {

struct JpegErrors {
    jpeg_error_mgr manager; // first, so that libjpeg's err pointer finds the rest
    std::jmp_buf exit;
    bool dataEnded = false; // the data ran out and libjpeg went on with a fake end marker
};

// Installs `errors` in `info`; call before jpeg_create_compress/decompress and
// setjmp(errors.exit) in the function that makes the libjpeg calls.
void attachJpegErrors(jpeg_common_struct& info, JpegErrors& errors);

} // namespace pixolancer
