// gtest parameter names from a case's title: "greatest height wins" -> greatest_height_wins.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <string>

inline std::string caseName(const char* title) {
    QString name = QString::fromUtf8(title);
    name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
    return name.toStdString();
}
