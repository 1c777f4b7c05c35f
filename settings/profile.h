// Private-profile (ini) files, read and written the way the station's
// callers expect of them: sections and keys compare without regard to case,
// a missing key, section or file gives the caller's default, values are cut
// to 259 characters, and each call sees the file as it is at that moment.
// Every write replaces the file whole (temporary file, then rename), and
// only while the file is still what the write read: a calling program that
// writes the file meanwhile keeps its change, and the write is made again on
// top of it. Files in UTF-16 with a byte-order mark stay so.
#pragma once

#include "settings/profile_file.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
// as needed. False when the file cannot be read or written (also when it is
// no regular file or over kMaxFileSize, or another process keeps it open for
// writing for more than a second), when the path has
// no folder or lies in the filesystem root, or when the entry would not read
// back as itself: a line break anywhere, or a key holding '=' or starting
// with '[' or ';'. A refused write leaves the file as it was.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);

enum class Patience {
    WaitForWriters, // wait up to a second for another process to close the file
    DontWait,
};

// Sets `key` as writeString does, but only while `condition` holds for the
// file as it is at the moment of writing; false when it does not.
bool writeStringIf(const QString& path, const QString& section, const QString& key,
                   const QString& value, const std::function<bool(const FileImage&)>& condition,
                   Patience patience);

// The value of the key in a file already read, as readString finds it.
std::optional<QString> valueIn(const FileImage& image, const QString& section, const QString& key);

// Deletes the key from the first section of that name (every copy of it
// there, so that reading it gives the default afterwards), or every section
// of that name with its entries. A missing file stays missing.
bool deleteKey(const QString& path, const QString& section, const QString& key);
bool deleteSection(const QString& path, const QString& section);

} // namespace profile
