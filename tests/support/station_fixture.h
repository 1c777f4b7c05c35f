// A station under test: a temporary home folder (so Documents, SET.ini and
// the register are real files of this test only), the scriptable capture
// library, and the device messages the dialog shows.
#pragma once

#include "app/CTestPixolancerDlg.h"
#include "fake_capture_library.h"
#include "qt_printers.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The QApplication every widget test needs (offscreen platform).
void ensureApplication();

class StationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_home->path(); }
    QString documents() const { return home() + "/Documents"; }
    QString setIni() const { return documents() + "/SET.ini"; }
    QString registerIni() const { return documents() + "/qorvex.ini"; }
    QString imageDir() const { return documents() + "/Image"; }

    // A dialog on the fake library; start() also runs start-up, as a station
    // launched at that moment.
    CTestPixolancerDlg& dialog();
    CTestPixolancerDlg& start();
    // Ends the dialog as the close box does and destroys it.
    void closeDialog();

    // One preview-mode device with the given resolutions.
    void givenDevice(const QString& name, QList<FakeResolution> resolutions, bool stillPin = false);

    FakeCaptureLibrary library;
    QStringList messages; // device messages shown, in order

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CTestPixolancerDlg> m_dialog;
};

// Text of a file, or an empty string.
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
