// A station process in a home folder of its own, as the calling program
// starts it in the end-to-end test and the trigger benchmark; and reading
// the register a station leaves there.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The environment of a station whose home (and so Documents) is `home`,
// without a display. Creates the runtime folder Qt asks for.
inline QProcessEnvironment stationEnvironment(const QString& home) {
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_DOCUMENTS_DIR");
    env.remove("PIXOLANCER_VIRTUAL_CAMERAS");
    return env;
}

// The entries of the register's section QORVEX, as "name=path" lines.
inline QStringList registerEntries(const QString& registerIni) {
    QFile file(registerIni);
    QStringList entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    bool inSection = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith('['))
            inSection = line.trimmed() == "[QORVEX]";
        else if (inSection && line.contains('='))
            entries << QString::fromUtf8(line);
    }
    return entries;
}
