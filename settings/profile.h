// Private-profile (ini) files, read and written the way the station's
// callers expect of them: sections and keys compare without regard to case,
// a missing key, section or file gives the caller's default, values are cut
// to 259 characters, and each call sees the file as it is at that moment.
// Every write replaces the file whole (temporary file, then rename).
#pragma once

#include <QString>
#include <QStringList>

namespace profile {

// The value of the first matching key in the first matching section, blanks
// and enclosing quotes removed, or `defaultValue` when it is missing or its
// line has no '='.
QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// The value read as a decimal integer (no digits: 0), or `defaultValue` when
// the key is missing.
int readInt(const QString& path, const QString& section, const QString& key, int defaultValue);

// The values of all keys in `section`, in file order, whole (not cut);
// empty when the file or the section is missing.
QStringList readSectionValues(const QString& path, const QString& section);

// Sets `key` in `section`, creating the file (not its folder) and the section
// as needed. False when the file cannot be read or written, when the path has
// no folder or lies in the filesystem root, or when the entry would not read
// back as itself: a line break anywhere, or a key holding '=' or starting
// with '[' or ';'. A refused write leaves the file as it was.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);

// Deletes the key from the first section of that name (every copy of it
// there, so that reading it gives the default afterwards), or every section
// of that name with its entries. A missing file stays missing.
bool deleteKey(const QString& path, const QString& section, const QString& key);
bool deleteSection(const QString& path, const QString& section);

} // namespace profile
