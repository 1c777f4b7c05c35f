/*
 * Resizes an image, reusing its buffer when no other cv::Mat holds it.
 */
#include "image_storage.h"

namespace pixolancer {

void fitImage(cv::Mat& image, cv::Size size, int type) {
    const bool ownedAlone = image.u != nullptr && image.u->refcount == 1;
    if (image.size() == size && image.type() == type && (ownedAlone || image.u == nullptr))
        return;
    if (ownedAlone && image.dims == 2 && image.type() == type) {
        cv::Size whole;
        cv::Point offset;
        image.locateROI(whole, offset);
        if (whole.width >= size.width && whole.height >= size.height) {
            // The current view may be smaller than its buffer, so it is first widened to the
            // whole.
            cv::Mat all = image;
            all.adjustROI(offset.y, whole.height - offset.y - image.rows, offset.x,
                          whole.width - offset.x - image.cols);
            image = all(cv::Rect(cv::Point(), size));
            return;
        }
    }
    // Without this, create() would keep a shared buffer whose size and type already match.
    image.release();
    image.create(size, type);
}

} // namespace pixolancer
