// One QApplication for a whole test program, on Qt's offscreen platform. It is
// deleted when the tests end, before the exit handlers run: a QApplication
// left to static destruction takes Qt's own statics down in the wrong order.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

class QtApplicationEnvironment final : public ::testing::Environment {
public:
    QApplication& application() {
        if (!application_) {
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
                const QString runtime = QDir::temp().filePath("library-test-runtime");
                QDir().mkpath(runtime);
                QFile::setPermissions(runtime,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
            }
            application_ = std::make_unique<QApplication>(argc_, argv_);
        }
        return *application_;
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[13] = "library-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

inline QApplication& testApplication() {
    // Google Test owns the environment and tears it down after the last test.
    static auto* environment = static_cast<QtApplicationEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment));
    return environment->application();
}
