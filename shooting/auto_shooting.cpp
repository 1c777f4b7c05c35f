#include "shooting/auto_shooting.h"

#include "app/CTestPixolancerDlg.h"
#include "capture/capture_library.h"

#include <QAction>
#include <QDynamicPropertyChangeEvent>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr int kRetryMs = 100;
const QString kSettingKey = QStringLiteral("AutomaticShooting");

// The station's own settings, apart from the files it shares with callers:
// ~/.config/ombralens/ombralens.conf, where QSettings keeps them for an
// application of that name. Looked up afresh each time, as the folder's
// variable may change.
QSettings stationSettings() {
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/ombralens/ombralens.conf"),
                     QSettings::IniFormat);
}

QWidget* previewBox(const CTestPixolancerDlg& dialog) {
    return dialog.GetDlgItem(1002);
}

} // namespace

AutoShooting::AutoShooting(CTestPixolancerDlg& dialog)
    : m_dialog(dialog), m_action(new QAction(kAutoShootingText, this)) {
    m_action->setCheckable(true);
    m_action->setChecked(stationSettings().value(kSettingKey, false).toBool());
    apply(m_action->isChecked());
    // Only the clerk's choice is stored, not the one-run switch.
    connect(m_action, &QAction::triggered, this, [this](bool on) {
        stationSettings().setValue(kSettingKey, on);
        apply(on);
    });

    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &AutoShooting::shootWhenFree);
    if (QWidget* box = previewBox(m_dialog))
        box->installEventFilter(this);
}

bool AutoShooting::isOn() const {
    return m_action->isChecked();
}

void AutoShooting::switchOnForThisRun() {
    m_action->setChecked(true);
    apply(true);
}

void AutoShooting::apply(bool on) {
    m_pendingShots = 0;
    if (QWidget* box = previewBox(m_dialog))
        box->setProperty(kWatchStillnessProperty, on);
}

bool AutoShooting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kStillPagesProperty) {
        const int pages = watched->property(kStillPagesProperty).toInt();
        const int fresh = pages - m_seenPages;
        m_seenPages = pages;
        if (fresh > 0 && isOn()) {
            m_pendingShots += fresh;
            // Not inside the library's own notification.
            m_retry.start(0);
        }
    }
    return QObject::eventFilter(watched, event);
}

// A still shot in flight (a click's, or the calling program's, which ends the
// station when it completes) is left to finish first.
void AutoShooting::shootWhenFree() {
    if (m_pendingShots <= 0)
        return;
    if (m_dialog.StillShotAwaited()) {
        m_retry.start(kRetryMs);
        return;
    }
    --m_pendingShots;
    m_dialog.OnShoot();
    if (m_pendingShots > 0)
        m_retry.start(kRetryMs);
}
