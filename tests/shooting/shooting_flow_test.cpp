// "Shooting" with a preview device, alone and in merged pairs, against the
// scripted library; "Submit".
#include "app/shared_state.h"
#include "settings/settings_file.h"
#include "shooting_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using Shooting = ShootingTest;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The path inside a recorded call such as "CaptureFromPreview(/x/y.jpg,0)".
QString pathOf(const QString& call) {
    // Takes what lies between the first "(" and the next comma, or the last ")" when there is no
    // comma, as in "AddImagePath(/x/y.jpg)". For "CaptureFromPreview(/x/y.jpg,0)" open is 18 and
    // comma 27, which leaves the 8 characters of "/x/y.jpg". A path that itself holds a comma
    // would be cut short there.
    const qsizetype open = call.indexOf('(');
    const qsizetype comma = call.indexOf(',', open);
    return call.mid(open + 1, (comma < 0 ? call.lastIndexOf(')') : comma) - open - 1);
}

TEST_F(Shooting, SinglePhotoIsWrittenRegisteredAndJoinsTheSelection) {
    CTestPixolancerDlg& d = openStation();
    d.OnShoot();
    d.OnShoot();

    const QStringList captures = library.callsStartingWith("CaptureFromPreview");
    ASSERT_EQ(captures.size(), 2);
    const QString first = pathOf(captures[0]), second = pathOf(captures[1]);
    EXPECT_EQ(QFileInfo(first).path(), imageDir());
    EXPECT_TRUE(captures[0].endsWith(".jpg,0)"));
    EXPECT_NE(first, second);
    // photoFiles() sorts by name, so this also requires the second photo's name to sort after the
    // first's.
    EXPECT_EQ(photoFiles(), QStringList({fileName(first), fileName(second)}));
    EXPECT_EQ(registerEntries(),
              QStringList({fileName(first) + "=" + first, fileName(second) + "=" + second}));
    // The new row is checked and added to the selection; the first stays selected.
    EXPECT_EQ(galleryRows(d), QStringList({fileName(first) + " checked selected",
                                           fileName(second) + " checked selected"}));
    EXPECT_FALSE(d.m_staticShooting->isVisible());
    EXPECT_EQ(d.m_btnShoot->text(), "Shooting");
}

TEST_F(Shooting, WithoutAnOpenDeviceNothingHappens) {
    CTestPixolancerDlg& d = openStation();
    g_bDeviceOpen = false;
    // Set beforehand to show that a click without a device leaves a waiting close request as it
    // was.
    g_bCloseAfterShot = true;
    d.OnShoot();
    EXPECT_TRUE(library.calls().isEmpty());
    EXPECT_TRUE(photoFiles().isEmpty());
    EXPECT_TRUE(g_bCloseAfterShot);
    EXPECT_TRUE(d.m_staticShooting->isHidden());
}

// The fake writes a file only when status is 0 and writesFile is true. "reported" fails through
// its status, while "no_file" has the library answer 0 without leaving a file, so the station
// can't rely on the answer alone.
struct FailedCapture {
    const char* title;
    int status;
    bool writesFile;
};

class FailedPreviewShot : public ShootingTest,
                          public ::testing::WithParamInterface<FailedCapture> {};

TEST_P(FailedPreviewShot, IsNotPublishedAndSaysSo) {
    CTestPixolancerDlg& d = openStation();
    library.captureStatus = GetParam().status;
    library.captureWritesFile = GetParam().writesFile;
    d.OnShoot();
    EXPECT_EQ(library.callsStartingWith("CaptureFromPreview").size(), 1);
    EXPECT_TRUE(registerEntries().isEmpty());
    EXPECT_TRUE(g_arrGalleryFiles.isEmpty());
    EXPECT_EQ(d.m_listImages->count(), 0);
    EXPECT_EQ(d.m_staticShooting->text(), "Shooting failed");
    // isHidden() reads the label's own flag, so the check holds even if the dialog itself isn't on
    // screen.
    EXPECT_FALSE(d.m_staticShooting->isHidden());

    // In merge mode a failed shot is not half of a pair either.
    click(d, 1016);
    d.OnShoot();
    EXPECT_EQ(g_nMergeShotCount, 0);
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedPreviewShot,
                         ::testing::Values(FailedCapture{"reported", -1, false},
                                           FailedCapture{"no_file", 0, false}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(Shooting, MergedPairKeepsOnlyTheMergedPicture) {
    CTestPixolancerDlg& d = openStation();
    click(d, 1016);
    EXPECT_TRUE(g_bMergeMode);
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");

    d.OnShoot();
    EXPECT_EQ(d.m_btnShoot->text(), "Reverse shooting");
    EXPECT_EQ(photoFiles().size(), 1);
    // The front photo is on disk by now, but it is neither registered nor shown until the pair is
    // settled.
    EXPECT_TRUE(registerEntries().isEmpty());
    EXPECT_TRUE(g_arrGalleryFiles.isEmpty());

    // The direction in force at the second shot is the one that counts: this click comes after the
    // front was taken, and the merge is still called with direction 1.
    click(d, 1017); // "Level", chosen between the shots
    d.OnShoot();

    const QStringList captures = library.callsStartingWith("CaptureFromPreview");
    ASSERT_EQ(captures.size(), 2);
    const QString front = pathOf(captures[0]), back = pathOf(captures[1]);
    const QStringList merges = library.callsStartingWith("MergeImages");
    ASSERT_EQ(merges.size(), 1);
    const QString merged = pathOf(merges[0]);
    EXPECT_TRUE(merged.endsWith("ok.jpg"));
    EXPECT_TRUE(merges[0].endsWith(",1,10)")) << merges[0].toStdString();
    // The order matters here: the paths are added front first, and only after both captures, with
    // the merge as the last call.
    EXPECT_EQ(library.calls(), QStringList({captures[0], captures[1], "AddImagePath(" + front + ")",
                                            "AddImagePath(" + back + ")", merges[0]}));

    // After a successful merge both single photos are gone from the folder, and the merged one is
    // all that is published.
    EXPECT_EQ(photoFiles(), QStringList{fileName(merged)});
    EXPECT_EQ(registerEntries(), QStringList{fileName(merged) + "=" + merged});
    EXPECT_EQ(galleryRows(d), QStringList{fileName(merged) + " checked selected"});
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");
    EXPECT_EQ(g_nMergeShotCount, 0);
    EXPECT_TRUE(g_arrMergeShots.isEmpty());
}

TEST_F(Shooting, MergeDirectionDefaultsToVertical) {
    CTestPixolancerDlg& d = openStation();
    click(d, 1016);
    // Moves the direction away from 0 first; without this the check below would pass even if
    // control 1018 did nothing.
    click(d, 1017);
    click(d, 1018); // back to "Vertical"
    d.OnShoot();
    d.OnShoot();
    const QStringList merges = library.callsStartingWith("MergeImages");
    ASSERT_EQ(merges.size(), 1);
    EXPECT_TRUE(merges[0].endsWith(",0,10)")) << merges[0].toStdString();
}

TEST_F(Shooting, FailedMergeKeepsBothSidesAsPhotographs) {
    CTestPixolancerDlg& d = openStation();
    // With a non-zero status the fake writes no merged file, so the folder holds just the two
    // shots.
    library.mergeStatus = -1;
    click(d, 1016);
    d.OnShoot();
    d.OnShoot();

    const QStringList captures = library.callsStartingWith("CaptureFromPreview");
    ASSERT_EQ(captures.size(), 2);
    const QString front = fileName(pathOf(captures[0])), back = fileName(pathOf(captures[1]));
    EXPECT_EQ(photoFiles(), QStringList({front, back}));
    // Both sides are published in the order they were taken, and the pair's state is cleared as
    // after a good merge, so the next shot starts a new front.
    EXPECT_EQ(registerEntries(),
              QStringList({front + "=" + pathOf(captures[0]), back + "=" + pathOf(captures[1])}));
    EXPECT_EQ(galleryRows(d),
              QStringList({front + " checked selected", back + " checked selected"}));
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");
    EXPECT_EQ(g_nMergeShotCount, 0);
    EXPECT_TRUE(g_arrMergeShots.isEmpty());
}

TEST_F(Shooting, UncheckingMergeBetweenTheShotsDropsThePair) {
    CTestPixolancerDlg& d = openStation();
    click(d, 1016);
    d.OnShoot();
    // Remembers the front's file name, to show later that dropping the pair doesn't delete the
    // photo.
    const QStringList frontFiles = photoFiles();
    ASSERT_EQ(frontFiles.size(), 1);

    click(d, 1016); // off
    EXPECT_FALSE(g_bMergeMode);
    EXPECT_EQ(g_nMergeShotCount, 0);
    EXPECT_TRUE(g_arrMergeShots.isEmpty());
    EXPECT_EQ(d.m_btnShoot->text(), "Shooting");
    EXPECT_EQ(photoFiles(), frontFiles); // left on disk, unpublished
    EXPECT_TRUE(registerEntries().isEmpty());

    click(d, 1016); // on again: the next shot is a new front
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");
    // Had the dropped front still counted, this shot would have completed a pair: the button would
    // be back at "Frontal shooting" and a merge would have been recorded.
    d.OnShoot();
    EXPECT_EQ(d.m_btnShoot->text(), "Reverse shooting");
    EXPECT_TRUE(library.callsStartingWith("MergeImages").isEmpty());
}

TEST_F(Shooting, StillClickStartsTheWaitAndPublishesNothing) {
    CTestPixolancerDlg& d = openStation(/*stillPin=*/true);
    // Leftover values as from an earlier shot; the click has to set both back to 0, or the new
    // wait would begin with an old result and 7 ticks already used.
    g_bShotDone = 1;
    g_nTimerTicks = 7;
    d.OnShoot();
    const QStringList captures = library.callsStartingWith("CaptureFromStill");
    ASSERT_EQ(captures.size(), 1);
    EXPECT_TRUE(captures[0].endsWith(".jpg,0)"));
    // The fake only notes the path and doesn't report a photo by itself, so the station stays in
    // its waiting state for the checks below.
    EXPECT_EQ(library.pendingStillPaths, QStringList{pathOf(captures[0])});
    EXPECT_EQ(g_bShotDone, 0);
    EXPECT_EQ(g_nTimerTicks, 0);
    EXPECT_EQ(d.m_staticShooting->text(), "Shooting......");
    EXPECT_FALSE(d.m_staticShooting->isHidden());
    EXPECT_TRUE(registerEntries().isEmpty());
    EXPECT_TRUE(g_arrGalleryFiles.isEmpty());
}

TEST_F(Shooting, StillCaptureRefusedSaysSo) {
    CTestPixolancerDlg& d = openStation(/*stillPin=*/true);
    // The fake then returns before noting a pending path. No report will follow, so the failure
    // has to be shown by the click itself.
    library.stillCaptureStatus = -1;
    d.OnShoot();
    EXPECT_EQ(d.m_staticShooting->text(), "Shooting failed");
    EXPECT_FALSE(d.m_staticShooting->isHidden());
}

// The text typed into the DPI field and the text expected in the settings afterwards.
struct SubmitCase {
    QString typed;
    QString stored;
};

class Submit : public ShootingTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(Submit, StoresTheDpiAndEndsTheDialog) {
    CTestPixolancerDlg& d = openStation();
    d.m_editDpi->setText(GetParam().typed);
    // Control 1006 submits: it stores the DPI, ends the dialog as accepted and runs the shut-down.
    click(d, 1006);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(ReadSetting("DPI"), GetParam().stored);
    EXPECT_TRUE(QFileInfo::exists(documents() + "/CFGFile.bin")); // shut-down ran
}

// An empty field and "0" are stored as "200", but "00" is kept as typed. The fallback therefore
// goes by the text; a numeric test for zero would break the third case.
INSTANTIATE_TEST_SUITE_P(Cases, Submit,
                         ::testing::Values(SubmitCase{"", "200"}, SubmitCase{"0", "200"},
                                           SubmitCase{"00", "00"}, SubmitCase{"300", "300"}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so a typed value with other characters would need converting first.
                             return "typed_" + (info.param.typed.isEmpty()
                                                    ? std::string("empty")
                                                    : info.param.typed.toStdString());
                         });

} // namespace
