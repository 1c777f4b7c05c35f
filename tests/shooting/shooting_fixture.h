// A station with its device open, for the shooting tests: real photo
// folder, register and SET.ini in the test's home folder, the scripted
// library in place of the camera.
#pragma once

#include "qt_printers.h"
#include "station_fixture.h"

#include <QStringList>

class ShootingTest : public StationTest {
protected:
    // The dialog with a device open as start-up leaves it, but without
    // start-up's trigger thread.
    CTestPixolancerDlg& openStation(bool stillPin = false);

    // Clicks a control of the dialog, through its message map.
    void click(CTestPixolancerDlg& dialog, int control);

    // Plays the library's still thread: writes the photograph (unless
    // `writeFile` is false) and reports it from a thread of its own.
    void reportStillPhoto(const QString& path, bool writeFile = true);

    // Runs the GUI thread until `done` holds (or a generous minute passed).
    static bool waitFor(const std::function<bool()>& done);

    // The register's entries as "name=path" lines, in file order.
    QStringList registerEntries() const;
    // The files in the photo folder, sorted.
    QStringList photoFiles() const;
    // Rows of the gallery: path, and whether checked and selected.
    QStringList galleryRows(const CTestPixolancerDlg& dialog) const;
};
