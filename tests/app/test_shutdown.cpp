// Shut-down stores the settings from the controls, closes the device and
// leaves CFGFile.bin for the calling program.
#include "app/shared_state.h"
#include "settings/settings_file.h"
#include "station_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QSlider>

namespace {

// Starts the dialog, changes its controls, its settings file or the gallery, ends it and reads
// back what shut-down left on disk. Start-up writes settings of its own, so a test makes its
// changes between start() and closeDialog(). The recorded library calls show whether the device
// was closed, also when there was none or the result file could not be written.
class Shutdown : public StationTest {
protected:
    QString setting(const QString& key) {
        // ReadSetting() takes only a key and finds the file through this global, so the path has
        // to be set first.
        g_strSetIniPath = setIni();
        return ReadSetting(key);
    }
    QByteArray resultFile() const { return readFile(documents() + "/CFGFile.bin"); }
};

struct DpiCase {
    QString typed;
    QString stored;
};

class StoredDpi : public Shutdown, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(StoredDpi, IsTheTextOrTheDefault) {
    CTestPixolancerDlg& d = start();
    d.m_editDpi->setText(GetParam().typed);
    closeDialog();
    EXPECT_EQ(setting("DPI"), GetParam().stored);
}

// Only an empty text and exactly "0" become 200. The comparison is on the text, not the number, so
// "00" is stored as typed.
INSTANTIATE_TEST_SUITE_P(Cases, StoredDpi,
                         ::testing::Values(DpiCase{"", "200"}, DpiCase{"0", "200"},
                                           DpiCase{"00", "00"}, DpiCase{"300", "300"}));

TEST_F(Shutdown, StoresTheControlsInOrder) {
    givenDevice("Cam", {{640, 480}});
    writeFile(setIni(), "[SET]\nQuality=40\nJoinIMG=0\nDelEdge=0\nDelBgCol=0\nCutType=0\nDPI=1\n");
    CTestPixolancerDlg& d = start();
    d.CheckDlgButton(1023, true);
    d.CheckDlgButton(1012, true);
    d.CheckDlgButton(1016, true);
    d.m_sliderQuality->setValue(73);
    d.m_editDpi->setText("600");
    closeDialog();
    // Values are replaced in place, so the file keeps its own key order; PHOTO was absent and
    // comes last. Box 1013 was not touched, hence DelEdge=0, and radio 1023 gives CutType=2.
    EXPECT_EQ(QString::fromUtf8(readFile(setIni())),
              "[SET]\nQuality=73\nJoinIMG=1\nDelEdge=0\nDelBgCol=1\nCutType=2\nDPI=600\nPHOTO=0\n");
}

TEST_F(Shutdown, CropModeUntouchedWhenNoRadioIsChecked) {
    start(); // first run: no radio checked, CutType written as 0
    // Replaces what start-up wrote, so a 2 at the end can only mean that shut-down left the key
    // alone.
    writeFile(setIni(), "[SET]\nCutType=2\n");
    closeDialog();
    EXPECT_EQ(setting("CutType"), "2");
}

struct ResultCase {
    int photographs;
    QByteArray bytes;
};

class ResultFile : public Shutdown, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultFile, SaysWhetherThGalleryHoldsAPhotograph) {
    start();
    // Only the list is filled; no image files are created, so the result follows from the number
    // of entries.
    for (int i = 0; i < GetParam().photographs; ++i)
        g_arrGalleryFiles << QString("%1/Image/%2.jpg").arg(documents()).arg(i);
    closeDialog();
    EXPECT_EQ(resultFile(), GetParam().bytes);
    EXPECT_EQ(g_nCfgFileCode, GetParam().bytes[0]);
}

// The length is passed because the data contains zero bytes, at which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(Cases, ResultFile,
                         ::testing::Values(ResultCase{0, QByteArray("\x02\x00\x00\x00", 4)},
                                           ResultCase{3, QByteArray("\x01\x00\x00\x00", 4)}));

TEST_F(Shutdown, AfterNoDeviceStillClosesStoresAndWrites) {
    start();
    ASSERT_EQ(messages, QStringList{"No device\uFF01"});
    library.clearCalls();
    closeDialog();
    EXPECT_EQ(library.calls(), QStringList{"CloseDevice()"});
    EXPECT_EQ(setting("Quality"), "40");
    EXPECT_EQ(resultFile(), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_FALSE(g_bDeviceOpen);
}

TEST_F(Shutdown, EscapeStoresWhatSubmitStores) {
    const auto endWith = [this](const std::function<void(CTestPixolancerDlg&)>& end) {
        // Both runs begin without a settings file, so neither inherits values from the other.
        QFile::remove(setIni());
        CTestPixolancerDlg& d = start();
        d.m_editDpi->setText("0");
        d.CheckDlgButton(1022, true);
        end(d);
        closeDialog();
        return readFile(setIni());
    };
    const QByteArray escaped = endWith([](CTestPixolancerDlg& d) { d.reject(); });
    // The globals outlive the first dialog and would otherwise carry over into the second run.
    ResetSharedState();
    const QByteArray submitted =
        endWith([](CTestPixolancerDlg& d) { d.route(Message::Clicked, 1006); });
    EXPECT_EQ(escaped, submitted);
    // Two empty files would also be equal, so one known line is checked as well.
    EXPECT_TRUE(escaped.contains("DPI=200\n"));
}

TEST_F(Shutdown, AResultFileThatCannotBeWrittenLeavesTheRestDone) {
    start();
    QDir().mkpath(documents() + "/CFGFile.bin"); // a folder in its place
    closeDialog();
    EXPECT_TRUE(QFileInfo(documents() + "/CFGFile.bin").isDir());
    EXPECT_EQ(setting("DPI"), "200");
    EXPECT_EQ(library.callsStartingWith("CloseDevice").size(), 1);
}

} // namespace
