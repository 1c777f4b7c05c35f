// What start-up does with a PHOTO=1 it finds in SET.ini. A "1" that was
// there before this process began is left from an earlier run and is
// cleared; one written since is a caller's request, made perhaps at the very
// moment it launched the station, and is served once the device is open.
#pragma once

#include <QString>
#include <ctime>
#include <optional>

// Where a calling program asks for a photograph: SET.ini, section SET, PHOTO.
inline const QString kTriggerSection = QStringLiteral("SET");
inline const QString kTriggerKey = QStringLiteral("PHOTO");

// A PHOTO that is absent or "NULL" is missing; the station writes "0" there.
bool IsTriggerMissing(const std::optional<QString>& value);

// File times come from the kernel's coarse clock, which lags the real time by
// up to one timer tick (4 to 10 ms): a caller's write just after the launch
// may carry a time a little before it. Only a change older than the launch
// by this much is surely from before it.
constexpr long long kFileClockSlackNs = 20'000'000;

// When this process began (its fork), on the wall clock, to the kernel's
// clock tick (10 ms) rounded down; the current time if that is unknown.
timespec ProcessStartTime();

// Writes "0" over a PHOTO=1 whose file last changed surely before `runStart`
// (by more than the file clock's slack).
// Nothing else changes, and a file changed meanwhile is looked at again.
void ClearStaleTrigger(const timespec& runStart);

// Writes "0" where PHOTO is missing, and only there: a "1" found now is a
// caller's request.
void WriteMissingTrigger();
