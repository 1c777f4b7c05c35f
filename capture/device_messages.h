// The three device messages ("No device！", "Failed to open camera！",
// "Failed to switch camera！"): a box captioned "Ombralens" with OK only,
// shown through one function that tests can replace.
#pragma once

#include <QString>
#include <functional>

void ShowDeviceMessage(const QString& text);

// Replaces the message box; an empty function restores it.
void SetDeviceMessageHandler(std::function<void(const QString&)> handler);
