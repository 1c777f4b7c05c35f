// A gallery photograph's file of any content: the thumbnail maker reads it
// from disk (a file in memory here) and always gives a framed square.
#include "gallery/thumbnail.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kEdge = 140;

// One file for every run, rewritten each time.
int photoFile() {
    static const int fd = memfd_create("photo.jpg", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = photoFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)))
        std::abort();
    const QImage thumbnail =
        CreateThumbnail(QString::fromStdString("/proc/self/fd/" + std::to_string(fd)), kEdge);
    if (thumbnail.size() != QSize(kEdge, kEdge) || thumbnail.hasAlphaChannel())
        std::abort();
    return 0;
}
