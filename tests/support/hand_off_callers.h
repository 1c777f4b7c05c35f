// Calling programs of the hand-off as they are written in practice, played
// by the caller tests and the soak benchmark against a real station. Each
// writes the caller's file, PHOTO=1 included, its own way. The file holds
// the caller's sections around SET, with every setting as the station stores
// it at the end, so after a run it must be exactly what the caller wrote.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

inline const QByteArray kCallerFile =
    "[Caller]\r\nJob=42\r\nPath=C:\\scans\\in\r\n[SET]\r\nDPI=300\r\nCutType=0\r\nDelEdge=0\r\n"
    "DelBgCol=0\r\nJoinIMG=0\r\nQuality=40\r\nPHOTO=1\r\n[Tail]\r\nEnd=yes\r\n";

inline QByteArray utf16LE(const QByteArray& ascii) {
    QByteArray bytes;
    for (char c : ascii)
        bytes.append(c).append('\0');
    return bytes;
}

// With the byte-order mark, as Windows' profile functions keep such a file.
inline QByteArray toUtf16File(const QByteArray& ascii) {
    return "\xFF\xFE" + utf16LE(ascii);
}

// The caller's file as an earlier run left it (PHOTO=0), in its encoding.
inline QByteArray withPhoto(const QByteArray& file, char value) {
    const QByteArray from = "PHOTO=1", to = QByteArray("PHOTO=") + value;
    QByteArray copy = file;
    return copy.startsWith("\xFF\xFE") ? copy.replace(utf16LE(from), utf16LE(to))
                                       : copy.replace(from, to);
}

inline void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// open(O_TRUNC), the bytes in `parts` with a pause after each but the last,
// close: a caller rewriting the file in place.
inline bool writeInPlace(const QString& path, const QList<QByteArray>& parts, int pauseMs) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype i = 0; i < parts.size() && ok; ++i) {
        ok = ::write(fd, parts[i].constData(), size_t(parts[i].size())) == parts[i].size();
        if (i + 1 < parts.size()) {
            ::fsync(fd);
            sleepMs(pauseMs);
        }
    }
    return ::close(fd) == 0 && ok;
}

struct CallerKind {
    const char* title;
    int launchToAskMs; // from the station's launch to the caller's writes
    QByteArray file;   // what the caller writes, PHOTO=1 included
    std::function<bool(const QString& setIni, const QByteArray& file)> ask;
};

inline std::vector<CallerKind> callerKinds() {
    const auto inOneWrite = [](const QString& path, const QByteArray& file) {
        return writeInPlace(path, {file}, 0);
    };
    return {
        {"in_place_in_one_write", 1500, kCallerFile, inOneWrite},
        {"in_place_in_two_writes_50ms_apart", 1500, kCallerFile,
         [](const QString& path, const QByteArray& file) {
             return writeInPlace(path, {file.left(40), file.mid(40)}, 50);
         }},
        {"in_place_in_three_writes_600ms_apart", 1500, kCallerFile,
         [](const QString& path, const QByteArray& file) {
             return writeInPlace(path, {file.left(20), file.mid(20, 60), file.mid(80)}, 600);
         }},
        {"shell_appends_line_by_line", 1500, kCallerFile,
         [](const QString& path, const QByteArray& file) {
             QString script = "printf '' > \"$0\"";
             for (const QByteArray& line : file.split('\n'))
                 if (!line.isEmpty())
                     script += "; printf '%s\\n' '" + QString::fromUtf8(line) + "' >> \"$0\"";
             return QProcess::execute("sh", {"-c", script, path}) == 0;
         }},
        {"atomic_rename", 1500, kCallerFile,
         [](const QString& path, const QByteArray& file) {
             return writeInPlace(path + ".new", {file}, 0) &&
                    ::rename(QFile::encodeName(path + ".new").constData(),
                             QFile::encodeName(path).constData()) == 0;
         }},
        {"delete_then_ask", 1500, kCallerFile,
         [](const QString& path, const QByteArray& file) {
             const bool removed = QFile::remove(path);
             sleepMs(200);
             return removed && writeInPlace(path, {file}, 0);
         }},
        {"ask_0ms_after_launch", 0, kCallerFile, inOneWrite},
        {"ask_20ms_after_launch", 20, kCallerFile, inOneWrite},
        {"ask_80ms_after_launch", 80, kCallerFile, inOneWrite},
        {"utf16_in_place", 1500, toUtf16File(kCallerFile), inOneWrite},
    };
}

// Bytes of the caller's lines that the file no longer holds.
inline qsizetype bytesLost(const QByteArray& written, const QByteArray& now) {
    const QList<QByteArray> kept = now.split('\n');
    qsizetype lost = 0;
    for (const QByteArray& line : written.split('\n'))
        if (!kept.contains(line))
            lost += line.size() + 1;
    return lost;
}
