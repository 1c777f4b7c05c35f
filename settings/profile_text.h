// The content of one private-profile file, parsed in place over its bytes.
// Lookups decode only the names they compare; an edit returns the new content
// with every line it does not change kept byte for byte, so comments, unknown
// lines, line ends and a byte-order mark survive a rewrite.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <optional>
#include <vector>

namespace profile {

class ProfileText {
public:
    explicit ProfileText(QByteArray bytes);
    ProfileText(const ProfileText&) = delete;
    ProfileText& operator=(const ProfileText&) = delete;

    // Whether a key and value can be written so that they read back as the
    // same entry: no line breaks anywhere, and a key that is neither a
    // section header, a comment nor split by '='.
    static bool canStore(QStringView section, QStringView key, QStringView value);

    // The raw value of the first matching key in the first matching section,
    // blanks and enclosing quotes removed; nullopt when the key is missing or
    // its line has no '='.
    std::optional<QByteArrayView> value(QStringView section, QStringView key) const;
    // The values of every entry with a '=' in the first matching section, in
    // file order, read as value() reads them.
    std::vector<QByteArrayView> values(QStringView section) const;

    // The content with the key set: replaced in place, else appended to the
    // end of its section, else in a new section at the end of the file.
    QByteArray withValue(QStringView section, QStringView key, QStringView value) const;
    // The content without the key in the first matching section.
    QByteArray withoutKey(QStringView section, QStringView key) const;
    // The content without any section of that name and its entries; the
    // comments and unknown lines inside them stay.
    QByteArray withoutSection(QStringView section) const;

private:
    enum class Kind { Blank, Comment, Section, Entry, Unknown };
    struct Line {
        qsizetype begin; // first byte
        qsizetype end;   // end of the content, before the line break
        qsizetype next;  // first byte of the next line
        Kind kind;
        qsizetype nameBegin = 0; // section or key name, blanks removed
        qsizetype nameEnd = 0;
        qsizetype equals = -1; // the '=' of an entry; -1 when it has none
    };

    void parse();
    bool nameIs(const Line& line, QStringView name) const;
    std::optional<QByteArrayView> entryValue(const Line& line) const;
    // Index of the first section of that name, or -1.
    qsizetype findSection(QStringView section) const;
    // Index one past the last line of the section that starts at `header`.
    qsizetype sectionEnd(qsizetype header) const;
    const char* lineBreak() const;

    QByteArray m_bytes;
    std::vector<Line> m_lines;
};

} // namespace profile
