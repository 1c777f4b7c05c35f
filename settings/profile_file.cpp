#include "settings/profile_file.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens without waiting for a FIFO's writer or a device; only a regular file
// of settings size is read.
std::optional<QByteArray> readRegular(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > kMaxFileSize) // grew while being read
                return std::nullopt;
            bytes.resize(qMin<qsizetype>(total * 2 + 64, kMaxFileSize + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += n;
    }
    bytes.truncate(total);
    return bytes;
}

QString fromUtf16(QByteArrayView raw, bool bigEndian) {
    QString text(raw.size() / 2, Qt::Uninitialized);
    const auto* b = reinterpret_cast<const uchar*>(raw.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar hi = b[2 * i + (bigEndian ? 0 : 1)];
        const uchar lo = b[2 * i + (bigEndian ? 1 : 0)];
        text[i] = QChar(char16_t(hi << 8 | lo));
    }
    return text;
}

QByteArray toUtf16(const QString& text, bool bigEndian) {
    QByteArray raw(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        raw[2 * i + (bigEndian ? 0 : 1)] = char(c >> 8);
        raw[2 * i + (bigEndian ? 1 : 0)] = char(c & 0xFF);
    }
    return raw;
}

QByteArray encode(const QByteArray& text, FileImage::Encoding encoding) {
    if (encoding == FileImage::Encoding::Utf8)
        return text;
    const bool bigEndian = encoding == FileImage::Encoding::Utf16BE;
    return QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE") +
           toUtf16(QString::fromUtf8(text), bigEndian);
}

// Windows keeps a profile file in UTF-16 once it starts with that mark.
void decode(FileImage& image) {
    const QByteArrayView raw(image.raw);
    const bool little = raw.startsWith("\xFF\xFE");
    if (!little && !raw.startsWith("\xFE\xFF")) {
        image.text = image.raw;
        return;
    }
    image.encoding = little ? FileImage::Encoding::Utf16LE : FileImage::Encoding::Utf16BE;
    image.text = fromUtf16(raw.sliced(2), !little).toUtf8();
    image.writable = encode(image.text, image.encoding) == image.raw;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A new file beside `path` holding `bytes`, with the old file's permissions
// (a new one gets what the umask leaves of 0666); its name, or empty.
QByteArray writeTemporary(const QByteArray& path, const QByteArray& bytes, const FileImage& image) {
    static std::atomic<unsigned> counter{0};
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray stem = path.left(slash + 1) + '.' + path.mid(slash + 1) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            stem + QByteArray::number(::getpid()) + '-' + QByteArray::number(counter++) + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        const Descriptor file(fd);
        const bool ok = writeAll(fd, bytes) &&
                        (!image.exists || ::fchmod(fd, image.mode & 07777) == 0) &&
                        ::fsync(fd) == 0;
        if (ok)
            return name;
        ::unlink(name.constData());
        return {};
    }
    return {};
}

// The old file must still be the one read. A read lease can only be had
// while no other process has the file open for writing, and makes a writer
// that opens it meanwhile wait until the rename is done.
Replaced swapOver(const QByteArray& path, const QByteArray& temporary, const FileImage& image) {
    const Descriptor old(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (old.get() < 0)
        return errno == ENOENT ? Replaced::Changed : Replaced::Failed;
    if (::fcntl(old.get(), F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN)
        return Replaced::Busy;
    // Filesystems without leases still get the check below.
    FileImage now;
    struct stat info {};
    const std::optional<QByteArray> bytes = readRegular(old.get(), info);
    Replaced result = Replaced::Changed;
    if (bytes) {
        now.exists = true;
        now.raw = *bytes;
        now.device = info.st_dev;
        now.inode = info.st_ino;
        now.modified = info.st_mtim;
        now.changed = info.st_ctim;
        if (now.sameAs(image))
            result = ::rename(temporary.constData(), path.constData()) == 0 ? Replaced::Done
                                                                            : Replaced::Failed;
    }
    ::fcntl(old.get(), F_SETLEASE, F_UNLCK);
    return result;
}

// A file that was missing must still be missing: never replace one that a
// caller created meanwhile.
Replaced placeNew(const QByteArray& path, const QByteArray& temporary) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(),
                    RENAME_NOREPLACE) == 0)
        return Replaced::Done;
    if (errno == EEXIST)
        return Replaced::Changed;
    if (errno != EINVAL && errno != ENOSYS)
        return Replaced::Failed;
    // Filesystems without the flag: a hard link fails just the same on an existing name.
    if (::link(temporary.constData(), path.constData()) != 0)
        return errno == EEXIST ? Replaced::Changed : Replaced::Failed;
    ::unlink(temporary.constData());
    return Replaced::Done;
}

} // namespace

bool FileImage::sameAs(const FileImage& other) const {
    if (exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode &&
                       modified == other.modified && changed == other.changed && raw == other.raw);
}

std::optional<FileImage> readImage(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    FileImage image;
    struct stat info {};
    // Checked before opening: opening a device can have effects of its own.
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional(image) : std::nullopt;
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? std::optional(image) : std::nullopt;
    std::optional<QByteArray> bytes = readRegular(fd.get(), info);
    if (!bytes)
        return std::nullopt;
    image.exists = true;
    image.raw = std::move(*bytes);
    image.device = info.st_dev;
    image.inode = info.st_ino;
    image.mode = info.st_mode;
    image.modified = info.st_mtim;
    image.changed = info.st_ctim;
    decode(image);
    return image;
}

Replaced replaceIfUnchanged(const QString& path, const FileImage& image, const QByteArray& text) {
    if (!image.writable)
        return Replaced::Failed;
    const QByteArray native = QFile::encodeName(path);
    const QByteArray temporary = writeTemporary(native, encode(text, image.encoding), image);
    if (temporary.isEmpty())
        return Replaced::Failed;
    const Replaced result =
        image.exists ? swapOver(native, temporary, image) : placeNew(native, temporary);
    if (result != Replaced::Done)
        ::unlink(temporary.constData());
    return result;
}

} // namespace profile
