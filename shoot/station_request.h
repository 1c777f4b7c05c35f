// One request for a photograph, made of a station: the running one if there
// is one, else one started for it. SET.ini's path (g_strSetIniPath) must be
// set; the request, PHOTO=1, is the only thing written.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

// Asks and waits until the station has ended. Returns why it failed, or an
// empty text when the station ended normally.
QString askStationForOnePhotograph(const QStringList& stationArguments, QDeadlineTimer deadline);
