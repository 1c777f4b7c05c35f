// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of the session) end
// the dialog the same way as its close box, so the settings are stored.
#pragma once

#include <QObject>

class QDialog;
class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QDialog* dialog);
    ~TerminationSignals() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};
