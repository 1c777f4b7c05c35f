#include "settings/profile.h"

#include "settings/profile_text.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

namespace profile {

namespace {

// What a reader's buffer of 260 characters holds, without the terminator.
constexpr qsizetype kMaxValueLength = 259;
// How long a write waits for another process to close the file it writes.
constexpr auto kWriterPatience = std::chrono::seconds(1);
constexpr auto kBusyPause = std::chrono::milliseconds(20);
// A file changing under every attempt is given up rather than fought over.
constexpr int kMaxAttempts = 50;

// Read-modify-write of a file happens under this lock, so two threads of the
// station never lose each other's change; other processes are kept out by
// the check-and-swap of replaceIfUnchanged.
std::mutex g_writerLock;

// A path with no folder, or in the filesystem root, is what an unknown
// documents folder leaves behind: never write there.
bool isInFolder(const QString& path) {
    return QDir::cleanPath(path).lastIndexOf(u'/') > 0;
}

// A settings file reached through a symbolic link is edited where it lives.
QString fileBehind(const QString& path) {
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
    return target.isEmpty() ? path : target;
}

// `change` gives the new text, or nothing to leave the file as it is.
template <typename Change> bool rewrite(const QString& path, Change change, Patience patience) {
    if (!isInFolder(path))
        return false;
    const QString file = fileBehind(path);
    const std::lock_guard lock(g_writerLock);
    const auto deadline = std::chrono::steady_clock::now() + kWriterPatience;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::optional<FileImage> image = readImage(file);
        if (!image || !image->writable)
            return false;
        const std::optional<QByteArray> updated = change(*image);
        if (!updated)
            return false;
        if (*updated == image->text)
            return true;
        switch (replaceIfUnchanged(file, *image, *updated)) {
        case Replaced::Done:
            return true;
        case Replaced::Failed:
            return false;
        case Replaced::Changed: // read it again and apply the change to that
            break;
        case Replaced::Busy:
            if (patience == Patience::DontWait || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(kBusyPause);
            break;
        }
    }
    return false;
}

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    const std::optional<FileImage> image = readImage(path);
    return image ? valueIn(*image, section, key) : std::nullopt;
}

// Leading blanks, an optional sign, then digits up to the first non-digit; no
// digits read as 0, and a number out of range stops at the nearest limit.
int leadingDecimal(QStringView text) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    qint64 magnitude = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        magnitude = qMin<qint64>(magnitude * 10 + (c.unicode() - u'0'), qint64(INT_MAX) + 1);
    }
    return int(std::clamp<qint64>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
}

} // namespace

std::optional<QString> valueIn(const FileImage& image, const QString& section, const QString& key) {
    const ProfileText text(image.text);
    const std::optional<QByteArrayView> value = text.value(section, key);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value).left(kMaxValueLength);
}

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return readValue(path, section, key).value_or(defaultValue);
}

int readInt(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const std::optional<QString> value = readValue(path, section, key);
    return value ? leadingDecimal(*value) : defaultValue;
}

QStringList readSectionValues(const QString& path, const QString& section) {
    QStringList values;
    const std::optional<FileImage> image = readImage(path);
    if (!image)
        return values;
    const ProfileText text(image->text);
    for (const QByteArrayView value : text.values(section))
        values << QString::fromUtf8(value);
    return values;
}

bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value) {
    return writeStringIf(
        path, section, key, value, [](const FileImage&) { return true; }, Patience::WaitForWriters);
}

bool writeStringIf(const QString& path, const QString& section, const QString& key,
                   const QString& value, const std::function<bool(const FileImage&)>& condition,
                   Patience patience) {
    if (!ProfileText::canStore(section, key, value))
        return false;
    return rewrite(
        path,
        [&](const FileImage& image) -> std::optional<QByteArray> {
            if (!condition(image))
                return std::nullopt;
            return ProfileText(image.text).withValue(section, key, value);
        },
        patience);
}

bool deleteKey(const QString& path, const QString& section, const QString& key) {
    if (!ProfileText::canStore(section, key, {}))
        return false;
    return rewrite(
        path,
        [&](const FileImage& image) -> std::optional<QByteArray> {
            return ProfileText(image.text).withoutKey(section, key);
        },
        Patience::WaitForWriters);
}

bool deleteSection(const QString& path, const QString& section) {
    if (!ProfileText::canStore(section, {}, {}))
        return false;
    return rewrite(
        path,
        [&](const FileImage& image) -> std::optional<QByteArray> {
            return ProfileText(image.text).withoutSection(section);
        },
        Patience::WaitForWriters);
}

} // namespace profile
