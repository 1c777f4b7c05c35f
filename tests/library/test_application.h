// One QApplication for a whole test program, on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>

inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "library-test";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::temp().filePath("library-test-runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    static QApplication app(argc, argv);
    return app;
}
