// Two-sided merge: the pictures of a document's sides joined into one JPEG.
#pragma once

#include "jpeg/jpeg_codec.h"

#include <string>
#include <vector>

namespace pixolancer {

// Joins the JPEG pictures at `paths`, the first at the left or top, into one
// picture written to `outPath`: side by side when `direction` is 1, one above
// the other when it is 0, `gap` white pixels apart. Pictures smaller than the
// merged one across the joining direction are centred on white.
// False, and nothing written, when there is no picture, a picture cannot be
// read, the direction or gap is invalid, the result would be too large for
// JPEG, or writing fails.
bool mergePictures(const std::vector<std::string>& paths, int direction, int gap,
                   const std::string& outPath, const JpegWriteOptions& options);

} // namespace pixolancer
