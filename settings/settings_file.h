// SET.ini, section SET: the user's settings and the caller's trigger.
#pragma once

#include <QString>

// The value of `key`, or "NULL" when it is missing.
QString ReadSetting(const QString& key);
void WriteSetting(const QString& key, const QString& value);

// Full path of SET.ini; set once at start-up, before any other thread runs.
extern QString g_strSetIniPath;
