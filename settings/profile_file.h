// One settings file on disk as the ini engine sees it: read whole, without
// blocking, as UTF-8 text whatever its encoding; and replaced by a new file
// only while it is still exactly the file that was read, because the calling
// program writes the same files whenever it likes.
#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace profile {

// Bigger than any settings file; anything larger is not one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

struct FileImage {
    bool exists = false;
    QByteArray text; // UTF-8; a UTF-16 file converted, without its byte-order mark
    enum class Encoding { Utf8, Utf16LE, Utf16BE } encoding = Encoding::Utf8;
    // False when the bytes would not come back as they were (broken UTF-16).
    bool writable = true;

    // Which file, and its state when it was read.
    QByteArray raw;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    timespec modified{};
    timespec changed{};

    // The same file, unchanged since: identity, times and bytes.
    bool sameAs(const FileImage& other) const;
};

// The file as it is now: a missing file is an empty, non-existing image;
// nullopt when it cannot be read as settings (not a regular file, over
// kMaxFileSize, unreadable). Never blocks on a FIFO or a device.
std::optional<FileImage> readImage(const QString& path);

enum class Replaced {
    Done,
    Changed, // the file is no longer what was read: nothing written
    Busy,    // another process has it open for writing: nothing written
    Failed,  // cannot be written: nothing written
};

// Writes `text` (in the image's encoding) to a new file beside `path` and
// renames it over `path`, in one step with the check that `path` is still
// exactly `image`. A file missing when read must still be missing.
Replaced replaceIfUnchanged(const QString& path, const FileImage& image, const QByteArray& text);

} // namespace profile
