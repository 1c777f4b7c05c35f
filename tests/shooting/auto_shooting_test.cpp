// Automatic shooting: the context-menu switch and its settings file, and the
// station's answer to each page the library reports settled (the fake
// library stands in for the library's watch by raising the preview box's
// property as the library does).
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "settings/profile.h"
#include "shooting/auto_shooting.h"
#include "shooting_fixture.h"
#include "support/case_name.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class AutomaticShooting : public ShootingTest {
protected:
    QString stationSettings() const { return home() + "/.config/ombralens/ombralens.conf"; }
    // The box that shows the preview also carries both properties through which the library and
    // the station talk about still pages.
    static QWidget* box(CTestPixolancerDlg& d) { return d.GetDlgItem(1002); }
    static bool watching(CTestPixolancerDlg& d) {
        return box(d)->property(kWatchStillnessProperty).toBool();
    }
    // What the library does when a new page has come to lie still.
    static void pageSettles(CTestPixolancerDlg& d) {
        // The property is a counter, not a flag. Qt reports a dynamic property only when its value
        // changes, so each page needs a new number: an unset property reads as 0 and becomes 1,
        // the next page makes it 2.
        box(d)->setProperty(kStillPagesProperty, box(d)->property(kStillPagesProperty).toInt() + 1);
    }
    // The entries of the dialog's context menu.
    static QStringList contextMenu(CTestPixolancerDlg& d) {
        QStringList entries;
        // The menu runs its own event loop inside sendEvent, which would not return while the menu
        // is open. The timer is queued beforehand, fires within that loop, notes the entries and
        // closes the menu. If no menu opens, the list stays empty.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const QAction* action : menu->actions())
                entries << (action->isSeparator()   ? QString("-")
                            : action->isCheckable() ? action->text() + " [checkable]"
                                                    : action->text());
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                d.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&d, &event);
        return entries;
    }
};

TEST_F(AutomaticShooting, EntryBesideAboutIsOffByDefault) {
    CTestPixolancerDlg& d = openStation();
    EXPECT_EQ(contextMenu(d), QStringList({"Automatic shooting [checkable]", "-",
                                           QString::fromUtf8("关于 TestPixolancer(&A)...")}));
    EXPECT_FALSE(d.autoShooting().isOn());
    EXPECT_FALSE(watching(d));
}

TEST_F(AutomaticShooting, ChoiceIsKeptInTheStationsOwnFileAndRestored) {
    {
        // The dialog is gone after closeDialog, so the reference is kept to this block.
        CTestPixolancerDlg& d = openStation();
        d.autoShooting().action()->trigger();
        EXPECT_TRUE(watching(d));
        closeDialog();
    }
    EXPECT_EQ(profile::readString(stationSettings(), "General", "AutomaticShooting", "NULL"),
              "true");
    // "NULL" is the fallback for a missing key: the choice must not appear in SET.ini, which the
    // calling program shares.
    EXPECT_EQ(profile::readString(setIni(), "SET", "AutomaticShooting", "NULL"), "NULL");

    CTestPixolancerDlg& again = dialog();
    EXPECT_TRUE(again.autoShooting().isOn());
    EXPECT_TRUE(watching(again));
    // The same action switches back off, and the stored value follows at once, without the dialog
    // being closed first.
    again.autoShooting().action()->trigger();
    EXPECT_FALSE(watching(again));
    EXPECT_EQ(profile::readString(stationSettings(), "General", "AutomaticShooting", "NULL"),
              "false");
}

TEST_F(AutomaticShooting, OneRunSwitchIsNotStored) {
    CTestPixolancerDlg& d = openStation();
    d.autoShooting().switchOnForThisRun();
    EXPECT_TRUE(d.autoShooting().isOn());
    EXPECT_TRUE(watching(d));
    closeDialog();
    // Not even an empty settings file may appear, so the next dialog starts with the default, off.
    EXPECT_FALSE(QFileInfo::exists(stationSettings()));
    EXPECT_FALSE(dialog().autoShooting().isOn());
}

TEST_F(AutomaticShooting, SwitchedOffNothingIsTaken) {
    CTestPixolancerDlg& d = openStation();
    pageSettles(d);
    // That something does not happen can only be shown by letting the event loop run for a while;
    // a shot started by the page would arrive in this time.
    QTest::qWait(300);
    // The prefix covers both CaptureFromPreview and CaptureFromStill.
    EXPECT_TRUE(library.callsStartingWith("Capture").isEmpty());
}

struct SettledPages {
    const char* title;
    bool stillPin;
    bool merge;
    int pages;
    QString capture;     // the library call of each shot
    // Two pages make one pair, so this is half the number of pages, rounded down, when merging is
    // on, and 0 otherwise.
    int mergedPairs;     // MergeImages calls
    QStringList gallery; // how each gallery row's name ends
    QString caption;     // of the Shooting button afterwards
};

class PageSettled : public AutomaticShooting, public ::testing::WithParamInterface<SettledPages> {};

// Each reported page is one shot through the Shooting command: the same
// call, names, merge pairs and publishing as clicks.
TEST_P(PageSettled, IsTakenAsAClickTakesIt) {
    const SettledPages& c = GetParam();
    CTestPixolancerDlg& d = openStation(c.stillPin);
    // Each still shot is answered at once with a photograph; without an answer the shot would
    // remain awaited and the wait below would run out.
    library.onCaptureFromStill = [this](const QString& path) { reportStillPhoto(path); };
    if (c.merge)
        click(d, 1016);
    d.autoShooting().switchOnForThisRun();
    // The pages are reported one straight after the other, without waiting for the first shot to
    // finish, so the second must not get lost meanwhile.
    for (int page = 0; page < c.pages; ++page)
        pageSettles(d);
    // For a front that awaits its back the expected gallery is empty, so this can hold before
    // anything was taken. The pause after it gives that shot its time too.
    ASSERT_TRUE(waitFor(
        [&] { return g_arrGalleryFiles.size() == c.gallery.size() && !d.StillShotAwaited(); }));
    QTest::qWait(300); // nothing more follows

    const QStringList captures = library.callsStartingWith(c.capture);
    ASSERT_EQ(captures.size(), c.pages);
    for (const QString& call : captures)
        EXPECT_TRUE(call.startsWith(c.capture + "(" + imageDir() + "/")) << call.toStdString();
    EXPECT_EQ(library.callsStartingWith("MergeImages").size(), c.mergedPairs);
    ASSERT_EQ(g_arrGalleryFiles.size(), c.gallery.size());
    for (int i = 0; i < c.gallery.size(); ++i)
        EXPECT_TRUE(g_arrGalleryFiles[i].endsWith(c.gallery[i]));
    // The register gets one entry for each gallery row, not for each shot: a merged pair is two
    // shots but one entry.
    EXPECT_EQ(registerEntries().size(), c.gallery.size());
    EXPECT_EQ(d.m_btnShoot->text(), c.caption);
}

// With merging on, one page gives one capture, no row and the caption "Reverse shooting". A second
// page gives the MergeImages call, one row ending in ok.jpg, and the caption returns to "Frontal
// shooting".
INSTANTIATE_TEST_SUITE_P(
    Cases, PageSettled,
    ::testing::Values(
        SettledPages{"preview single",
                     false,
                     false,
                     2,
                     "CaptureFromPreview",
                     0,
                     {".jpg", ".jpg"},
                     "Shooting"},
        SettledPages{"preview merged pair",
                     false,
                     true,
                     2,
                     "CaptureFromPreview",
                     1,
                     {"ok.jpg"},
                     "Frontal shooting"},
        SettledPages{"preview front awaits its back",
                     false,
                     true,
                     1,
                     "CaptureFromPreview",
                     0,
                     {},
                     "Reverse shooting"},
        SettledPages{
            "still single", true, false, 2, "CaptureFromStill", 0, {".jpg", ".jpg"}, "Shooting"},
        SettledPages{"still merged pair",
                     true,
                     true,
                     2,
                     "CaptureFromStill",
                     1,
                     {"ok.jpg"},
                     "Frontal shooting"}),
    [](const auto& info) { return caseName(info.param.title); });

// A page that settles while the calling program's still shot is awaited
// waits for it: the request is served, and ends the station, as without
// automatic shooting.
TEST_F(AutomaticShooting, RemoteStillRequestIsServedOnce) {
    givenDevice("Cam", {{640, 480}}, /*stillPin=*/true);
    CTestPixolancerDlg& d = start();
    d.autoShooting().switchOnForThisRun();
    ASSERT_TRUE(profile::writeString(setIni(), "SET", "PHOTO", "1"));
    // No onCaptureFromStill is set here, so the shot has been asked for but stays unanswered until
    // the test reports the photograph itself.
    ASSERT_TRUE(waitFor([&] { return library.pendingStillPaths.size() == 1; }));

    // The page arrives in the gap between the request and its photograph. A second capture now
    // would show up in the count after the pause.
    pageSettles(d);
    QTest::qWait(400);
    EXPECT_EQ(library.callsStartingWith("CaptureFromStill").size(), 1);
    EXPECT_TRUE(g_bCloseAfterShot);

    reportStillPhoto(library.pendingStillPaths[0]);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(documents() + "/CFGFile.bin"); }));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Counted again after the end, because the page that was held back could otherwise have been
    // shot once the awaited photograph had come.
    EXPECT_EQ(library.callsStartingWith("CaptureFromStill").size(), 1);
    EXPECT_EQ(registerEntries().size(), 1);
}

} // namespace
