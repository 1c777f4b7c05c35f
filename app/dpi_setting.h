// The DPI text the calling program gets: what the user typed, or the
// default when the box is empty or "0".
#pragma once

#include <QString>

inline QString dpiToStore(const QString& text) {
    return text.isEmpty() || text == QLatin1String("0") ? QStringLiteral("200") : text;
}
