// Still-pin devices: the library reports each photograph from a thread of
// its own; the station publishes it on the GUI thread and timer 1 announces
// it, ending the dialog when the calling program asked for the shot.
#include "app/shared_state.h"
#include "shooting/still_photo.h"
#include "shooting_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

class StillPhoto : public ShootingTest {
protected:
    CTestPixolancerDlg& openStillStation() { return openStation(/*stillPin=*/true); }

    // The path the station asked the library for in its last still capture.
    QString askedPath() const {
        return library.pendingStillPaths.isEmpty() ? QString() : library.pendingStillPaths.last();
    }
    static QString label(const CTestPixolancerDlg& d) { return d.m_staticShooting->text(); }
};

TEST_F(StillPhoto, ReportedPhotoIsPublishedThenAnnounced) {
    CTestPixolancerDlg& d = openStillStation();
    d.OnShoot();
    ASSERT_FALSE(askedPath().isEmpty());
    // The library's own name is the one that counts.
    const QString reported = imageDir() + "/from the library.jpg";
    reportStillPhoto(reported);
    EXPECT_EQ(g_bShotDone, 1);

    ASSERT_TRUE(waitFor([&] { return label(d) == "The shoot is complete"; }));
    EXPECT_EQ(registerEntries(), QStringList{"from the library.jpg=" + reported});
    EXPECT_EQ(galleryRows(d), QStringList{"from the library.jpg checked selected"});
    EXPECT_FALSE(d.m_staticShooting->isHidden());
    EXPECT_EQ(d.result(), 0); // still open: nobody asked to close
}

// Whether the hand-over or the timer's tick comes first, a photo without
// its file is not published and not announced as complete.
TEST_F(StillPhoto, PhotoWithoutItsFileIsNotPublished) {
    CTestPixolancerDlg& d = openStillStation();
    for (const bool tickFirst : {false, true}) {
        SCOPED_TRACE(tickFirst ? "null path, tick first" : "missing file, hand-over first");
        d.OnShoot();
        if (tickFirst)
            std::thread([&] { library.stillCallback(nullptr); }).join();
        else
            reportStillPhoto(imageDir() + "/never written.jpg", /*writeFile=*/false);
        if (!tickFirst)
            QCoreApplication::processEvents();
        d.OnTimer(1);
        EXPECT_EQ(label(d), "Shooting failed");
        EXPECT_EQ(g_nTimerTicks, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(label(d), "Shooting failed");
        EXPECT_TRUE(registerEntries().isEmpty());
        EXPECT_TRUE(g_arrGalleryFiles.isEmpty());
    }
}

TEST_F(StillPhoto, EachReportIsOneShotOfAMergedPair) {
    CTestPixolancerDlg& d = openStillStation();
    click(d, 1016);
    d.OnShoot();
    const QString front = imageDir() + "/front.jpg";
    reportStillPhoto(front);
    // The front shot is announced too, but kept for the pair.
    ASSERT_TRUE(waitFor([&] { return label(d) == "The shoot is complete"; }));
    EXPECT_EQ(d.m_btnShoot->text(), "Reverse shooting");
    EXPECT_TRUE(registerEntries().isEmpty());

    d.OnShoot();
    EXPECT_EQ(label(d), "Shooting......");
    const QString back = imageDir() + "/back.jpg";
    reportStillPhoto(back);
    ASSERT_TRUE(waitFor([&] { return label(d) == "The shoot is complete"; }));

    const QStringList merges = library.callsStartingWith("MergeImages");
    ASSERT_EQ(merges.size(), 1);
    EXPECT_EQ(library.callsStartingWith("AddImagePath"),
              QStringList({"AddImagePath(" + front + ")", "AddImagePath(" + back + ")"}));
    ASSERT_EQ(g_arrGalleryFiles.size(), 1);
    EXPECT_TRUE(g_arrGalleryFiles[0].endsWith("ok.jpg"));
    EXPECT_FALSE(QFileInfo::exists(front));
    EXPECT_FALSE(QFileInfo::exists(back));
    EXPECT_EQ(d.m_btnShoot->text(), "Frontal shooting");
}

struct LastTick {
    const char* title;
    bool reported;
    QString label;
    int galleryRows;
};

class StillWaitRunsOut : public StillPhoto, public ::testing::WithParamInterface<LastTick> {};

// Ticks are driven by hand here: 120 of them pass without a photo.
TEST_P(StillWaitRunsOut, OnThe121stTick) {
    CTestPixolancerDlg& d = openStillStation();
    d.OnShoot();
    for (int tick = 1; tick <= 120; ++tick)
        d.OnTimer(1);
    EXPECT_EQ(g_nTimerTicks, 120);
    EXPECT_EQ(label(d), "Shooting......");

    if (GetParam().reported)
        reportStillPhoto(askedPath());
    d.OnTimer(1);
    EXPECT_EQ(g_nTimerTicks, 0);
    EXPECT_EQ(label(d), GetParam().label);
    EXPECT_EQ(g_arrGalleryFiles.size(), GetParam().galleryRows);
}

INSTANTIATE_TEST_SUITE_P(Cases, StillWaitRunsOut,
                         ::testing::Values(LastTick{"reported_then", true, "The shoot is complete",
                                                    1},
                                           LastTick{"nothing", false, "Shooting......", 0}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(StillPhoto, RequestedCloseWaitsForThePublishedPhoto) {
    CTestPixolancerDlg& d = openStillStation();
    d.OnShoot();
    g_bCloseAfterShot = true; // as the remote trigger leaves it
    reportStillPhoto(askedPath());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(documents() + "/CFGFile.bin"); }));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(label(d), "The shoot is complete");
    EXPECT_EQ(registerEntries().size(), 1);
    EXPECT_EQ(readFile(documents() + "/CFGFile.bin"), QByteArray("\x01\x00\x00\x00", 4));
}

// The library finishes pending shots when the device closes; the photos it
// reports then are still kept.
TEST_F(StillPhoto, PhotoReportedWhileTheDialogEndsIsKept) {
    CTestPixolancerDlg& d = openStillStation();
    d.OnShoot();
    reportStillPhoto(askedPath()); // its hand-over is not yet run
    d.reject();
    EXPECT_EQ(registerEntries().size(), 1);
    EXPECT_EQ(g_arrGalleryFiles.size(), 1);
    EXPECT_EQ(readFile(documents() + "/CFGFile.bin"), QByteArray("\x01\x00\x00\x00", 4));
    QCoreApplication::processEvents(); // the stale hand-over finds nothing left
    EXPECT_EQ(g_arrGalleryFiles.size(), 1);
}

} // namespace
