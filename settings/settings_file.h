// SET.ini, section SET: the user's settings and the caller's trigger.
#pragma once

#include <QString>

// The value of `key`, or "NULL" when it is missing.
QString ReadSetting(const QString& key);
// False when the value could not be written.
bool WriteSetting(const QString& key, const QString& value);

// SET.ini in the given documents folder.
QString SetIniPathIn(const QString& documents);

// Full path of SET.ini; set once at start-up, before any other thread runs.
extern QString g_strSetIniPath;
