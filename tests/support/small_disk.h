// A small disk of its own, a tmpfs mounted on a folder, to meet a full or
// read-only disk for real. Mounting needs the rights CI has as root; where
// they are missing, tests skip with the reason.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, int kilobytes = 512) : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Lazily, so that a file still open cannot keep it.
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why mounting failed.
    QString error() const { return m_error; }

    // Fills the disk to its last block: from then on, writing data fails with ENOSPC.
    bool fill() {
        const QByteArray filler = QFile::encodeName(m_folder + "/.filler");
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        for (std::size_t size = sizeof block; size > 0;) {
            if (::write(fd, block, size) < 0) {
                if (errno != ENOSPC)
                    break;
                size /= 2;
            }
        }
        ::close(fd);
        return errno == ENOSPC;
    }
    // Makes room again.
    void empty() { QFile::remove(m_folder + "/.filler"); }

    bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

#define SKIP_WITHOUT_SMALL_DISK(disk)                                                              \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << "no tmpfs can be mounted here (" << (disk).error().toStdString()               \
                 << "): the full-disk cases need mount rights, as root has"
