// Hands-free shooting: while it is on, the capture library watches the live
// picture and reports each new page that has come to lie still (see the
// preview-box properties in capture/capture_library.h); the station then
// takes the photograph exactly as a click on "Shooting" does, so names,
// options, merge pairs and publishing are the same.
//
// The switch is the checkable "Automatic shooting" entry of the dialog's
// context menu, kept in the station's own settings file (QSettings, the
// user's configuration folder) and restored at start-up; --auto-shoot turns
// it on for one run without storing it.
#pragma once

#include <QObject>
#include <QTimer>

class CTestPixolancerDlg;
class QAction;

class AutoShooting final : public QObject {
public:
    // GUI thread; restores the stored switch at once.
    explicit AutoShooting(CTestPixolancerDlg& dialog);

    // The context-menu entry; owned by this object.
    QAction* action() const { return m_action; }
    bool isOn() const;
    // On for this run; the stored switch stays as it is.
    void switchOnForThisRun();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool on);
    void shootWhenFree();

    CTestPixolancerDlg& m_dialog;
    QAction* m_action = nullptr;
    int m_seenPages = 0;
    int m_pendingShots = 0;
    QTimer m_retry; // waits for a still shot in flight
};

inline const QString kAutoShootingText = QStringLiteral("Automatic shooting");
