// Private-profile (ini) files, read and written the way the station's
// callers expect of them: sections and keys compare without regard to case,
// a missing key, section or file gives the caller's default, values are cut
// to 259 characters, and each call sees the file as it is at that moment.
// Every write replaces the file whole (temporary file, then rename).
#pragma once

#include <QString>

namespace profile {

// The value of `key` in `section`, or `defaultValue`.
QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// The value read as a decimal integer, or `defaultValue` when the key is missing.
int readInt(const QString& path, const QString& section, const QString& key, int defaultValue);

// Sets `key` in `section`, creating the file and section as needed. False
// when the file cannot be written, or when section, key or value holds a line break.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);

// Deletes one key, or the whole section.
bool deleteKey(const QString& path, const QString& section, const QString& key);
bool deleteSection(const QString& path, const QString& section);

} // namespace profile
