#include "settings/profile.h"

#include "settings/profile_text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

namespace profile {

namespace {

// What a reader's buffer of 260 characters holds, without the terminator.
constexpr qsizetype kMaxValueLength = 259;

// Read-modify-write of a file happens under this lock, so two threads of the
// station never lose each other's change. Readers need no lock: a file is
// only ever replaced whole.
std::mutex g_writerLock;

// The file's bytes; empty when it does not exist, nullopt when it exists but
// cannot be read (and so must not be replaced).
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? std::nullopt : std::optional<QByteArray>(QByteArray());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// A path with no folder, or in the filesystem root, is what an unknown
// documents folder leaves behind: never write there.
bool isInFolder(const QString& path) {
    return QDir::cleanPath(path).lastIndexOf(u'/') > 0;
}

// The new content goes to a temporary file beside the old one, which is then
// renamed over it: a reader in any process sees the old file or the new one.
// The flush is checked on its own: QSaveFile's commit misses a buffered
// write that fails (a full disk) and would put an empty file in place.
bool replaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.commit();
}

template <typename Change> bool rewrite(const QString& path, Change change) {
    if (!isInFolder(path))
        return false;
    const std::lock_guard lock(g_writerLock);
    std::optional<QByteArray> old = readFile(path);
    if (!old)
        return false;
    const QByteArray updated = change(ProfileText(*old));
    return updated == *old || replaceFile(path, updated);
}

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    const ProfileText text(std::move(*bytes));
    const std::optional<QByteArrayView> value = text.value(section, key);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value).left(kMaxValueLength);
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

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return readValue(path, section, key).value_or(defaultValue);
}

int readInt(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const std::optional<QString> value = readValue(path, section, key);
    return value ? leadingDecimal(*value) : defaultValue;
}

bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value) {
    if (!ProfileText::canStore(section, key, value))
        return false;
    return rewrite(path,
                   [&](const ProfileText& text) { return text.withValue(section, key, value); });
}

bool deleteKey(const QString& path, const QString& section, const QString& key) {
    if (!ProfileText::canStore(section, key, {}))
        return false;
    return rewrite(path, [&](const ProfileText& text) { return text.withoutKey(section, key); });
}

bool deleteSection(const QString& path, const QString& section) {
    if (!ProfileText::canStore(section, {}, {}))
        return false;
    return rewrite(path, [&](const ProfileText& text) { return text.withoutSection(section); });
}

} // namespace profile
