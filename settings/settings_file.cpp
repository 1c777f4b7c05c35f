/*
 * Passes reads and writes of one fixed section to the profile functions; g_strSetIniPath must be
 * set before either is called.
 */
#include "settings/settings_file.h"

#include "settings/profile.h"

QString g_strSetIniPath;

namespace {
const QString kSection = QStringLiteral("SET");
const QString kMissing = QStringLiteral("NULL");
} // namespace

QString ReadSetting(const QString& key) {
    // A stored text NULL looks the same as a missing key.
    return profile::readString(g_strSetIniPath, kSection, key, kMissing);
}

bool WriteSetting(const QString& key, const QString& value) {
    return profile::writeString(g_strSetIniPath, kSection, key, value);
}

QString SetIniPathIn(const QString& documents) {
    return documents + QStringLiteral("/SET.ini");
}
