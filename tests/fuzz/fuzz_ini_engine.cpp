// The ini engine on any file content, with a section, key and value taken
// from the input's first three lines. Every lookup must be safe, and every
// edit must keep its promises: what was written reads back, the lines it did
// not touch stay byte for byte, and what was deleted reads as missing.
#include "settings/profile_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

using profile::ProfileText;

namespace {

// Names the promise that broke, then stops as a crash would.
void check(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// The lines after the byte-order mark, which stays where it is; the last
// line's break, which a removal or an addition after it may bring, aside.
QList<QByteArray> lines(const QByteArray& bytes) {
    QList<QByteArray> split =
        (bytes.startsWith(kByteOrderMark) ? bytes.sliced(kByteOrderMark.size()) : bytes)
            .split('\n');
    if (!split.isEmpty() && split.back().isEmpty())
        split.removeLast();
    return split;
}

// The value as a reader gets it back: blanks around it and one pair of
// enclosing quotes are not part of it.
QByteArray asRead(const QString& value) {
    QByteArray bytes = value.toUtf8();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!bytes.isEmpty() && blank(bytes.front()))
        bytes.remove(0, 1);
    while (!bytes.isEmpty() && blank(bytes.back()))
        bytes.chop(1);
    if (bytes.size() >= 2 && (bytes.front() == '"' || bytes.front() == '\'') &&
        bytes.back() == bytes.front())
        bytes = bytes.sliced(1, bytes.size() - 2);
    return bytes;
}

// `after` is `before` with one place changed: at most one old line replaced
// by new ones, every other line kept byte for byte in its order.
bool editedInOnePlace(const QByteArray& before, const QByteArray& after) {
    const QList<QByteArray> old = lines(before);
    const QList<QByteArray> now = lines(after);
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    return old.size() - prefix - suffix <= 1;
}

// Every line of `after` is a line of `before`, in the same order.
bool onlyLinesRemoved(const QByteArray& before, const QByteArray& after) {
    const QList<QByteArray> old = lines(before);
    qsizetype at = 0;
    for (const QByteArray& line : lines(after)) {
        while (at < old.size() && old[at] != line)
            ++at;
        if (at == old.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\n');
    while (parts.size() < 4)
        parts.append(QByteArray());
    const QString section = QString::fromUtf8(parts[0]);
    const QString key = QString::fromUtf8(parts[1]);
    const QString value = QString::fromUtf8(parts[2]);
    const qsizetype header = parts[0].size() + parts[1].size() + parts[2].size() + 3;
    const QByteArray content = header < input.size() ? input.sliced(header) : QByteArray();

    const bool marked = content.startsWith(kByteOrderMark);
    const ProfileText text(content);
    const auto before = text.value(section, key);
    check(!before || before->size() <= content.size(), "a value lies inside the file");
    check(!ProfileText::canStore(section, key, QStringLiteral("x\ny")), "no line breaks stored");

    if (ProfileText::canStore(section, key, value)) {
        const QByteArray written = text.withValue(section, key, value);
        check(editedInOnePlace(content, written) && written.startsWith(kByteOrderMark) == marked,
              "a write changes one place");
        const auto read = ProfileText(written).value(section, key);
        check(read && read->toByteArray() == asRead(value), "what was written reads back");
    }
    if (ProfileText::canStore(section, key, {})) {
        const QByteArray without = text.withoutKey(section, key);
        check(onlyLinesRemoved(content, without) && without.startsWith(kByteOrderMark) == marked,
              "deleting a key only removes lines");
        check(!ProfileText(without).value(section, key), "a deleted key reads as missing");
    }
    if (ProfileText::canStore(section, {}, {})) {
        const QByteArray without = text.withoutSection(section);
        check(onlyLinesRemoved(content, without) && without.startsWith(kByteOrderMark) == marked,
              "deleting a section only removes lines");
        check(!ProfileText(without).value(section, key), "a deleted section reads as missing");
    }
    return 0;
}
