// cfg.ini, section SET: the calibration pair handed to the capture library.
// The station reads the first cfg.ini it finds: beside its executable, then
// in the package's configuration folder (/etc/ombralens for a station
// installed under /usr), where the executable's folder is a system folder.
#pragma once

#include <QString>
#include <QStringList>

QString CalibrationFile();

// The cfg.ini of the first of `folders` that holds one; the first folder's
// when none does (reading it then gives the defaults).
QString CalibrationFileIn(const QStringList& folders);
