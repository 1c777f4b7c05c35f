#include "settings/settings_file.h"

#include "settings/profile.h"

QString g_strSetIniPath;

namespace {
const QString kSection = QStringLiteral("SET");
const QString kMissing = QStringLiteral("NULL");
} // namespace

QString ReadSetting(const QString& key) {
    return profile::readString(g_strSetIniPath, kSection, key, kMissing);
}

void WriteSetting(const QString& key, const QString& value) {
    profile::writeString(g_strSetIniPath, kSection, key, value);
}
