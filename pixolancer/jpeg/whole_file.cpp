/*
 * Reads a regular file whole into memory, and replaces a file so that its path shows either the
 * old content or the complete new one. The new bytes go to a temporary file in the same folder,
 * are flushed to disk and only then renamed over the path; a failure on the way removes the
 * temporary.
 */
#include "jpeg_codec.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace pixolancer {
namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // May take fewer bytes than asked, so the loop goes on with the rest.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Opens a new, hidden file in the folder of `path` (created with 0666 less the
// umask, like the file it stands in for); -1 on failure.
int openTemporaryBeside(const std::string& path, std::string& temporary) {
    // Keeps names apart between threads of this process, as the process id does between processes.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    // For "out/a.jpg" this is "out/"; without a slash it stays empty, meaning the current folder.
    // Sharing the folder lets rename() work within one file system.
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // end the search.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // The size is checked before any memory is taken for it; an empty file counts as failure.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              std::size_t(info.st_size) <= maxBytes;
    if (ok) {
        try {
            bytes.resize(std::size_t(info.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // One read normally takes it all; the loop only covers a signal or a file
    // that shrank meanwhile (then what was there is taken).
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n > 0) {
            got += std::size_t(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ::close(fd);
    // Cuts off what a shrunken file did not fill, and empties `bytes` after a failure; a file that
    // could not be opened leaves them as they were.
    bytes.resize(ok ? got : 0);
    return ok && got > 0;
}

bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::string temporary;
    const int fd = openTemporaryBeside(path, temporary);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, data, size) && ::fdatasync(fd) == 0;
    // close() comes first in the condition so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace pixolancer
