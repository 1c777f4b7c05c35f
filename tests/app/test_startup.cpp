// Start-up against real SET.ini and qorvex.ini files in a temporary home.
#include "app/shared_state.h"
#include "case_name.h"
#include "station_fixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// Puts ini files in place, runs start-up through start() and compares three results: the state of
// the controls, the calls the library recorded and the files afterwards. SetUp() supplies one
// working camera, so start-up gets past its device step unless a test clears the list. Files are
// written before start(), except where a test writes from the library's open hook to act in the
// middle of start-up. SavedSettings feeds several settings files through one body, while the
// single tests cover odd values, the photo trigger and leftovers of an earlier run.
class Startup : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        givenDevice("Cam", {{640, 480}});
    }
    // The key=value lines of SET.ini, in file order.
    QStringList settingLines() const {
        QStringList lines = QString::fromUtf8(readFile(setIni())).split('\n', Qt::SkipEmptyParts);
        // Drops only the header of SET, in either case. Other headers stay in the list, which is
        // why "[OTHER]" appears among the expected lines of one case.
        lines.removeIf(
            [](const QString& l) { return l.compare("[SET]", Qt::CaseInsensitive) == 0; });
        return lines;
    }
};

TEST_F(Startup, FirstRunWritesTheDefaultsInOrder) {
    CTestPixolancerDlg& d = start();
    // This order is peculiar to a first run: DelEdge comes before DelBgCol here, while keys added
    // to an existing file go in with DelBgCol first.
    EXPECT_EQ(settingLines(), (QStringList{"DPI=200", "CutType=0", "DelEdge=0", "DelBgCol=0",
                                           "JoinIMG=0", "Quality=40", "PHOTO=0"}));
    EXPECT_EQ(d.m_editDpi->text(), "200");
    EXPECT_EQ(d.m_sliderQuality->value(), 40);
    EXPECT_EQ(d.m_staticQuality->text(), "40");
    // CutType=0 has been written, yet no crop radio is checked. With an existing file that lacks
    // the key, 1021 is checked instead.
    for (int id : {1021, 1022, 1023})
        EXPECT_FALSE(d.IsDlgButtonChecked(id));
    EXPECT_TRUE(d.IsDlgButtonChecked(1018));
    EXPECT_EQ(d.m_btnShoot->text(), "Shooting");
    // The library keeps its own crop and cleaning defaults on a first run.
    EXPECT_TRUE(library.callsStartingWith("SetCutType").isEmpty());
    EXPECT_TRUE(library.callsStartingWith("SetDelBgColor").isEmpty());
    // value(0) gives an empty string when no such call was made, so the check fails without
    // reading past the list.
    EXPECT_EQ(library.callsStartingWith("SetJpgQuality").value(0), "SetJpgQuality(40)");
    EXPECT_TRUE(QFileInfo(imageDir()).isDir());
}

struct SettingsCase {
    const char* title;
    QByteArray file;
    // What start-up shows and sends.
    QString dpiText;
    int checkedCrop;         // 0 for none
    QStringList cutTypeSent; // manual crop is sent again after the open
    bool bgColour;
    bool blackEdge;
    bool merge;
    int quality;
    // The file afterwards, key=value lines in order.
    QStringList after;
};

class SavedSettings : public Startup, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SavedSettings, AreRestoredAndCompleted) {
    const SettingsCase& c = GetParam();
    writeFile(setIni(), c.file);
    CTestPixolancerDlg& d = start();
    EXPECT_EQ(d.m_editDpi->text(), c.dpiText);
    // Comparing all three radios with the one expected id also proves that the other two are
    // unchecked.
    for (int id : {1021, 1022, 1023})
        EXPECT_EQ(d.IsDlgButtonChecked(id), id == c.checkedCrop) << id;
    // The whole list is compared, so a repeated or an extra call fails as well.
    EXPECT_EQ(library.callsStartingWith("SetCutType"), c.cutTypeSent);
    EXPECT_EQ(d.IsDlgButtonChecked(1012), c.bgColour);
    EXPECT_EQ(library.callsStartingWith("SetDelBgColor"),
              QStringList{QString("SetDelBgColor(%1)").arg(int(c.bgColour))});
    EXPECT_EQ(d.IsDlgButtonChecked(1013), c.blackEdge);
    EXPECT_EQ(d.IsDlgButtonChecked(1016), c.merge);
    EXPECT_EQ(g_bMergeMode, c.merge);
    EXPECT_EQ(d.m_btnShoot->text(), c.merge ? "Frontal shooting" : "Shooting");
    EXPECT_EQ(d.m_staticQuality->text(), QString::number(c.quality));
    EXPECT_EQ(library.callsStartingWith("SetJpgQuality").value(0),
              QString("SetJpgQuality(%1)").arg(c.quality));
    EXPECT_EQ(settingLines(), c.after);
}

// Existing keys keep their place and spelling, and missing ones are appended in a fixed order.
// With only CutType=1 present, the file becomes CutType, DPI, DelBgCol, DelEdge, JoinIMG, Quality,
// PHOTO. A NULL value is replaced where it stands. A missing DPI is stored as 200 although the box
// stays empty, and CutType=7 is sent as 0 but stays 7 in the file. Keys in another section do not
// count, so DPI=999 under [OTHER] leaves DPI missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedSettings,
    ::testing::Values(
        SettingsCase{"only CutType 1",
                     "[SET]\nCutType=1\n",
                     "",
                     1022,
                     {"SetCutType(1)"},
                     false,
                     false,
                     false,
                     40,
                     {"CutType=1", "DPI=200", "DelBgCol=0", "DelEdge=0", "JoinIMG=0", "Quality=40",
                      "PHOTO=0"}},
        SettingsCase{"NULL values count as missing",
                     "[SET]\nDPI=NULL\nCutType=NULL\nDelBgCol=NULL\nDelEdge=1\nJoinIMG=1\nQuality="
                     "NULL\nPHOTO=1\n",
                     "",
                     1021,
                     {"SetCutType(0)"},
                     false,
                     true,
                     true,
                     40,
                     {"DPI=200", "CutType=0", "DelBgCol=0", "DelEdge=1", "JoinIMG=1", "Quality=40",
                      "PHOTO=0"}},
        SettingsCase{"CutType 7 checks No crop and keeps 7",
                     "[SET]\nDPI=300\nCutType=7\nDelBgCol=1\nDelEdge=0\nJoinIMG=0\nQuality=55\n",
                     "300",
                     1021,
                     {"SetCutType(0)"},
                     true,
                     false,
                     false,
                     55,
                     {"DPI=300", "CutType=7", "DelBgCol=1", "DelEdge=0", "JoinIMG=0", "Quality=55",
                      "PHOTO=0"}},
        SettingsCase{"lower-case keys are found",
                     "[set]\ndpi=0\ncuttype=2\ndelbgcol=0\ndeledge=0\njoinimg=0\nquality=75\n",
                     "0",
                     1023,
                     {"SetCutType(2)", "SetCutType(2)"},
                     false,
                     false,
                     false,
                     75,
                     {"dpi=0", "cuttype=2", "delbgcol=0", "deledge=0", "joinimg=0", "quality=75",
                      "PHOTO=0"}},
        SettingsCase{"no section SET",
                     "[OTHER]\nDPI=999\n",
                     "",
                     1021,
                     {"SetCutType(0)"},
                     false,
                     false,
                     false,
                     40,
                     {"[OTHER]", "DPI=999", "DPI=200", "CutType=0", "DelBgCol=0", "DelEdge=0",
                      "JoinIMG=0", "Quality=40", "PHOTO=0"}}),
    [](const auto& info) { return caseName(info.param.title); });

TEST_F(Startup, QualityAboveTheRangeIsShownThenClampedByTheSlider) {
    writeFile(setIni(), "[SET]\nQuality=150\n");
    CTestPixolancerDlg& d = start();
    EXPECT_EQ(d.m_staticQuality->text(), "150");
    // Before the window is shown, the value from the file has gone out once and unclamped.
    EXPECT_EQ(library.callsStartingWith("SetJpgQuality"), QStringList{"SetJpgQuality(150)"});
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Lets pending events run; by then the slider's limit of 100 has replaced 150 in the label and
    // has been sent to the library too.
    QApplication::processEvents();
    EXPECT_EQ(d.m_sliderQuality->value(), 100);
    EXPECT_EQ(d.m_staticQuality->text(), "100");
    EXPECT_EQ(library.callsStartingWith("SetJpgQuality").last(), "SetJpgQuality(100)");
}

TEST_F(Startup, QualityThatIsNoNumberReadsAsZeroAndTheSliderRaisesIt) {
    writeFile(setIni(), "[SET]\nQuality=abc\n");
    CTestPixolancerDlg& d = start();
    // Only the first call is checked, which carries the 0 read from the file; the slider cannot go
    // below 1.
    EXPECT_EQ(library.callsStartingWith("SetJpgQuality").value(0), "SetJpgQuality(0)");
    EXPECT_EQ(d.m_sliderQuality->value(), 1);
}

TEST_F(Startup, ATriggerLeftFromEarlierIsCleared) {
    writeFile(setIni(), "[SET]\nPHOTO=1\n");
    start();
    EXPECT_TRUE(settingLines().contains("PHOTO=0"));
}

TEST_F(Startup, WithoutADeviceAnOldTriggerIsClearedToo) {
    // Takes away the camera that SetUp() added.
    library.devices.clear();
    writeFile(setIni(), "[SET]\nPHOTO=1\n");
    start();
    EXPECT_EQ(messages, QStringList{"No device\uFF01"});
    EXPECT_TRUE(settingLines().contains("PHOTO=0"));
    // This call is the last step after a successful open, so without a device it is not reached.
    EXPECT_TRUE(library.callsStartingWith("SetIsCompressedImage").isEmpty());
}

// A caller may launch the station and ask at once: a "1" written after the
// launch, before the device is open, is served.
TEST_F(Startup, ARequestWrittenDuringStartUpIsServed) {
    writeFile(setIni(), "[SET]\nPHOTO=0\nMine=kept\n");
    // The hook runs while start-up is opening the device. Start-up must have cleared the old
    // trigger before this point, since clearing it later would wipe out the new request.
    library.onOpenDevice = [this] { writeFile(setIni(), "[SET]\nPHOTO=1\nMine=kept\n"); };
    start();
    EXPECT_TRUE(settingLines().contains("PHOTO=1"));
    // qWaitFor() keeps the event loop running, which the request needs to be served. The minute is
    // only an upper limit, as the wait ends once the file exists.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(documents() + "/CFGFile.bin"); }, 60000));
    EXPECT_EQ(library.callsStartingWith("CaptureFromPreview").size(), 1);
    EXPECT_EQ(g_arrGalleryFiles.size(), 1);
    // A key the program does not know must survive its rewriting of the file.
    EXPECT_TRUE(settingLines().contains("Mine=kept"));
}

// The result file of an earlier run never stands beside this run's register.
TEST_F(Startup, AResultFileOfAnEarlierRunIsRemoved) {
    writeFile(documents() + "/CFGFile.bin", QByteArray("\x01\x00\x00\x00", 4));
    writeFile(registerIni(), "[QORVEX]\nold.jpg=/x/old.jpg\n");
    start();
    EXPECT_FALSE(QFile::exists(documents() + "/CFGFile.bin"));
    EXPECT_EQ(readFile(registerIni()), "");
}

TEST_F(Startup, TheRegisterLosesOnlyItsOwnSection) {
    // The section stands between two others, so the test shows that removal starts at its header
    // and stops at the next one.
    writeFile(registerIni(), "[KEEP]\na=1\n[QORVEX]\nold.jpg=/x/old.jpg\n[ALSO]\nb=2\n");
    start();
    EXPECT_EQ(QString::fromUtf8(readFile(registerIni())), "[KEEP]\na=1\n[ALSO]\nb=2\n");
}

TEST_F(Startup, DeviceStepOrder) {
    start();
    const QStringList calls = library.calls();
    // Gives the position of the first call with exactly this text, or -1 if it was not made.
    const auto at = [&](const QString& call) { return calls.indexOf(call); };
    EXPECT_EQ(calls.first(), "SetDPI(209,209)");
    EXPECT_LT(at("SetJpgQuality(40)"), at("GetDeviceCount()"));
    EXPECT_LT(at("OpenDevice(0,640,480,1)"), at("SetIsCompressedImage(0)"));
    EXPECT_EQ(calls.last(), "SetIsCompressedImage(0)");
}

struct ThumbCase {
    int listWidth;
    int thumbSize;
};

class ThumbnailEdge : public Startup, public ::testing::WithParamInterface<ThumbCase> {};

TEST_P(ThumbnailEdge, FitsANarrowList) {
    CTestPixolancerDlg& d = dialog();
    // The width has to be set before start(), because start-up derives the thumbnail size from it.
    d.m_listImages->resize(GetParam().listWidth, d.m_listImages->height());
    start();
    EXPECT_EQ(g_nThumbSize, GetParam().thumbSize);
    EXPECT_EQ(d.m_listImages->iconSize(), QSize(g_nThumbSize, g_nThumbSize));
}

// A list 140 wide or wider gets the full 140. At 120 the edge is 20 less than the width, and at 15
// it is the width itself.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailEdge,
                         ::testing::Values(ThumbCase{160, 140}, ThumbCase{140, 140},
                                           ThumbCase{120, 100}, ThumbCase{15, 15}));

} // namespace
