/*
 * Hands each device message to the replacement handler when one is set, and otherwise shows a
 * modal box that holds up the caller until it is dismissed.
 */
#include "capture/device_messages.h"

#include <QMessageBox>

namespace {
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> instance;
    return instance;
}
} // namespace

void ShowDeviceMessage(const QString& text) {
    if (handler()) {
        handler()(text);
        return;
    }
    // No owner window, like the original box.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ombralens"), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void SetDeviceMessageHandler(std::function<void(const QString&)> replacement) {
    handler() = std::move(replacement);
}
