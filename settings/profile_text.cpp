/*
 * Splits the bytes once, at construction, into a table of lines made of byte offsets, and answers
 * lookups and edits from that table. A lookup finds a section header, then walks its lines up to
 * the next header; entries above the first header belong to no section and are not reached. Edits
 * leave m_bytes and the table alone and join slices around the change into a new array, so a
 * further edit needs a new ProfileText built from that result.
 */
#include "settings/profile_text.h"

#include <QAnyStringView>
#include <QUtf8StringView>

namespace profile {

namespace {

const QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// What Windows skips around names and values.
bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// [first, last) narrowed to leave out blanks at both ends.
void trimBlanks(const QByteArray& bytes, qsizetype& first, qsizetype& last) {
    while (first < last && isBlank(uchar(bytes[first])))
        ++first;
    while (last > first && isBlank(uchar(bytes[last - 1])))
        --last;
}

QStringView trimBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back().unicode()))
        text.chop(1);
    return text;
}

bool hasLineBreak(QStringView text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

// The line table holds offsets into m_bytes, so the bytes must be in place before parse() runs and
// stay unchanged afterwards. Views handed out by value() and values() point into them and are
// valid no longer than this object.
ProfileText::ProfileText(QByteArray bytes) : m_bytes(std::move(bytes)) {
    parse();
}

void ProfileText::parse() {
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    // The mark would hide the '[' or ';' that decides the first line's kind, so parsing starts
    // behind it; it stays in m_bytes for the edits to copy.
    qsizetype pos = QByteArrayView(m_bytes).startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < size) {
        // Preset for a last line without a line break, where next equals end; withValue()
        // recognises such a line by that.
        Line line{pos, size, size, Kind::Blank};
        const qsizetype newline = QByteArrayView(data + pos, size - pos).indexOf('\n');
        if (newline >= 0) {
            line.end = pos + newline;
            line.next = line.end + 1;
            // For "a=1\r\n" at 0 the newline is at 4, so next is 5 and end goes back to 3.
            if (line.end > pos && data[line.end - 1] == '\r')
                --line.end;
        }
        qsizetype first = line.begin, last = line.end;
        trimBlanks(m_bytes, first, last);
        const QByteArrayView text(data + first, last - first);
        if (text.isEmpty()) {
            line.kind = Kind::Blank;
        } else if (text.front() == ';') {
            line.kind = Kind::Comment;
        } else if (text.front() == '[') {
            // The last ']' closes the name, so "[a]b]" names the section a]b, and text after it is
            // ignored. A line without one is Unknown and does not end the section before it.
            const qsizetype close = text.lastIndexOf(']');
            line.kind = close > 0 ? Kind::Section : Kind::Unknown;
            if (close > 0) {
                line.nameBegin = first + 1;
                line.nameEnd = first + close;
            }
        } else {
            line.kind = Kind::Entry;
            const qsizetype equals = text.indexOf('=');
            line.equals = equals < 0 ? -1 : first + equals;
            line.nameBegin = first;
            line.nameEnd = equals < 0 ? last : line.equals;
        }
        trimBlanks(m_bytes, line.nameBegin, line.nameEnd);
        m_lines.push_back(line);
        pos = line.next;
    }
}

bool ProfileText::canStore(QStringView section, QStringView key, QStringView value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    // Tested on the trimmed key because withValue() writes it trimmed: " ;x" would otherwise pass
    // and then read back as a comment.
    const QStringView name = trimBlanks(key);
    return !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';');
}

bool ProfileText::nameIs(const Line& line, QStringView name) const {
    const QUtf8StringView lineName(m_bytes.constData() + line.nameBegin,
                                   line.nameEnd - line.nameBegin);
    // Compares UTF-8 with UTF-16 directly, without a converted copy. The line's name was trimmed
    // by parse() and the caller's is trimmed here, so " set " matches [SET].
    return QAnyStringView::compare(lineName, trimBlanks(name), Qt::CaseInsensitive) == 0;
}

qsizetype ProfileText::findSection(QStringView section) const {
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        if (m_lines[i].kind == Kind::Section && nameIs(m_lines[i], section))
            return i;
    }
    return -1;
}

qsizetype ProfileText::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < qsizetype(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

const char* ProfileText::lineBreak() const {
    const qsizetype newline = m_bytes.indexOf('\n');
    // The first line break in the file sets the style of added ones; a file without any gets "\n".
    return newline > 0 && m_bytes[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::optional<QByteArrayView> ProfileText::value(QStringView section, QStringView key) const {
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        // The first match decides: a key without '=' gives nullopt even if a later duplicate has a
        // value.
        if (line.kind == Kind::Entry && nameIs(line, key))
            return entryValue(line);
    }
    return std::nullopt;
}

std::vector<QByteArrayView> ProfileText::values(QStringView section) const {
    std::vector<QByteArrayView> values;
    const qsizetype header = findSection(section);
    if (header < 0)
        return values;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Entry)
            if (const std::optional<QByteArrayView> value = entryValue(m_lines[i]))
                values.push_back(*value);
    return values;
}

std::optional<QByteArrayView> ProfileText::entryValue(const Line& line) const {
    if (line.equals < 0)
        return std::nullopt;
    qsizetype first = line.equals + 1, last = line.end;
    trimBlanks(m_bytes, first, last);
    // At least two bytes, so that a lone quote is not taken for both ends. One matching pair is
    // removed and the blanks inside it stay.
    if (last - first >= 2) {
        const char quote = m_bytes[first];
        if ((quote == '"' || quote == '\'') && m_bytes[last - 1] == quote) {
            ++first;
            --last;
        }
    }
    return QByteArrayView(m_bytes.constData() + first, last - first);
}

QByteArray ProfileText::withValue(QStringView section, QStringView key, QStringView value) const {
    const QByteArray entry = trimBlanks(key).toUtf8() + '=' + value.toUtf8();
    const qsizetype header = findSection(section);
    if (header < 0) {
        QByteArray out = m_bytes;
        // Without this break the new header would be glued to an unfinished last line, as in
        // "x=1[SET]".
        if (!m_lines.empty() && m_lines.back().next == m_lines.back().end)
            out += lineBreak();
        return out + '[' + trimBlanks(section).toUtf8() + ']' + lineBreak() + entry + lineBreak();
    }
    // The new entry goes after the section's last entry (or its header), so
    // blank lines and comments that lead to the next section stay there.
    qsizetype after = header;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != Kind::Entry)
            continue;
        if (nameIs(line, key)) {
            // Replaced in place, keeping the key as the file spells it.
            return m_bytes.first(line.nameEnd) + '=' + value.toUtf8() + m_bytes.sliced(line.end);
        }
        after = i;
    }
    const Line& last = m_lines[after];
    // Setting y=2 in "[A]\nx=1\n\n[B]\n" cuts after the x=1 line and gives
    // "[A]\nx=1\ny=2\n\n[B]\n".
    QByteArray out = m_bytes.first(last.next);
    if (last.next == last.end)
        out += lineBreak();
    return out + entry + lineBreak() + m_bytes.sliced(last.next);
}

QByteArray ProfileText::withoutKey(QStringView section, QStringView key) const {
    const qsizetype header = findSection(section);
    if (header < 0)
        return m_bytes;
    QByteArray out;
    // Start of the bytes not yet copied. Each match copies up to its own line and moves this past
    // its line break, so duplicates of the key go too.
    qsizetype kept = 0;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Entry && nameIs(line, key)) {
            out += m_bytes.sliced(kept, line.begin - kept);
            kept = line.next;
        }
    }
    return out + m_bytes.sliced(kept);
}

QByteArray ProfileText::withoutSection(QStringView section) const {
    QByteArray out;
    qsizetype kept = 0;
    bool inside = false;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section)
            inside = nameIs(line, section);
        if (inside && (line.kind == Kind::Section || line.kind == Kind::Entry)) {
            out += m_bytes.sliced(kept, line.begin - kept);
            kept = line.next;
        }
    }
    return out + m_bytes.sliced(kept);
}

} // namespace profile
