// Making a finished photograph known, and telling the user how a shot went.
#pragma once

#include <QString>

class CTestPixolancerDlg;

// Whether the capture left its photograph: the library reported success and
// the file is on disk.
bool PhotoArrived(int captureStatus, const QString& path);

// Adds the photograph to the register and to the gallery, then checks and
// selects its row (other selected rows stay selected). GUI thread only.
// A photograph the register cannot take (a full or read-only disk) is not
// kept: the caller could not find it. It stays on disk, out of the gallery,
// and the status label says the shot failed; the result is false.
bool PublishPhoto(CTestPixolancerDlg& dialog, const QString& path);

// Shows `text` in the status label under the preview.
void ShowShotStatus(CTestPixolancerDlg& dialog, const QString& text);

inline const QString kShootingText = QStringLiteral("Shooting......");
inline const QString kShotCompleteText = QStringLiteral("The shoot is complete");
inline const QString kShotFailedText = QStringLiteral("Shooting failed");
