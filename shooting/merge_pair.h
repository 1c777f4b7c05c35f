// Two-sided merge: with "Image merge" on, shots come in pairs (front, then
// back) and only the merged picture of a pair is kept.
#pragma once

#include <QString>

class CTestPixolancerDlg;

// Takes a finished shot into the pair; the back shot completes the pair,
// which is then merged and published. GUI thread only. False when a picture
// of the pair could not be published.
bool AddMergeShot(CTestPixolancerDlg& dialog, const QString& path);

// Merges the collected front and back into a picture whose name ends in
// "ok.jpg", publishes it and deletes the two single files. A merge that
// fails, or whose picture cannot be published, publishes the two single
// shots instead, so nothing is lost. False when any of that failed.
bool FinishMergedPair(CTestPixolancerDlg& dialog);
