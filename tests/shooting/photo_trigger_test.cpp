// The remote trigger: the calling program writes PHOTO into SET.ini while
// the station runs; "1" takes one photograph and ends the dialog.
#include "app/shared_state.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "shooting_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <thread>

namespace {

class RemoteTrigger : public ShootingTest {
protected:
    CTestPixolancerDlg& startStation(bool stillPin = false) {
        givenDevice("Cam", {{640, 480}}, stillPin);
        return start();
    }
    // As the calling program writes it: the file is replaced whole.
    void callerWrites(const QString& value) {
        ASSERT_TRUE(profile::writeString(setIni(), "SET", "PHOTO", value));
    }
    void callerDeletesKey() { ASSERT_TRUE(profile::deleteKey(setIni(), "SET", "PHOTO")); }
    QString photoKey() const { return profile::readString(setIni(), "SET", "PHOTO", "NULL"); }
    bool ended() const { return QFileInfo::exists(documents() + "/CFGFile.bin"); }
    // Lets the polling thread read the file a few times.
    static void letItPoll() { QTest::qWait(350); }
};

TEST_F(RemoteTrigger, OneTakesThePhotoAndEndsTheDialog) {
    CTestPixolancerDlg& d = startStation();
    EXPECT_EQ(photoKey(), "0");
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return ended(); }));

    const QStringList captures = library.callsStartingWith("CaptureFromPreview");
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(registerEntries().size(), 1);
    EXPECT_EQ(g_arrGalleryFiles.size(), 1);
    EXPECT_EQ(d.result(), QDialog::Rejected); // as the close box ends it
    EXPECT_EQ(readFile(documents() + "/CFGFile.bin"), QByteArray("\x01\x00\x00\x00", 4));
    // The trigger is left for the caller to reset.
    EXPECT_EQ(photoKey(), "1");
    // The shot came before the end of the dialog.
    const QStringList calls = library.calls();
    EXPECT_LT(calls.indexOf(captures[0]), calls.lastIndexOf("CloseDevice()"));
}

struct IdleValue {
    const char* title;
    QString value; // empty with `missing`
    bool missing;
    QString afterwards; // what the file says once the thread has seen it
};

class TriggerValue : public RemoteTrigger, public ::testing::WithParamInterface<IdleValue> {};

TEST_P(TriggerValue, DoesNotShoot) {
    startStation();
    if (GetParam().missing)
        callerDeletesKey();
    else
        callerWrites(GetParam().value);
    if (GetParam().afterwards != GetParam().value)
        ASSERT_TRUE(waitFor([&] { return photoKey() == GetParam().afterwards; }));
    letItPoll();
    EXPECT_TRUE(library.callsStartingWith("Capture").isEmpty());
    EXPECT_FALSE(ended());
    EXPECT_EQ(photoKey(), GetParam().afterwards);

    // Still polling: a "1" now is served.
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(library.callsStartingWith("CaptureFromPreview").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerValue,
                         ::testing::Values(IdleValue{"two", "2", false, "2"},
                                           IdleValue{"zero_one", "01", false, "01"},
                                           IdleValue{"true", "true", false, "true"},
                                           IdleValue{"empty", "", false, ""},
                                           IdleValue{"literal_NULL", "NULL", false, "0"},
                                           IdleValue{"missing_key", "", true, "0"}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(RemoteTrigger, OneLeftFromAnEarlierRunDoesNotFire) {
    writeFile(setIni(), "[SET]\nPHOTO=1\n");
    startStation();
    letItPoll();
    EXPECT_TRUE(library.callsStartingWith("Capture").isEmpty());
    EXPECT_FALSE(ended());
}

// A still photo reported before the library's capture call has even
// returned still ends the dialog: the close request is made in the same
// step as the shot.
TEST_F(RemoteTrigger, StillShotReportedAtOnceEndsTheDialog) {
    startStation(/*stillPin=*/true);
    library.onCaptureFromStill = [this](const QString& path) { reportStillPhoto(path); };
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(library.callsStartingWith("CaptureFromStill").size(), 1);
    EXPECT_EQ(registerEntries().size(), 1);
    EXPECT_EQ(dialog().m_staticShooting->text(), "The shoot is complete");
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
}

// After a remote still shot the thread has ended: PHOTO stays "1" and no
// second shot follows. A click meanwhile cancels the close.
TEST_F(RemoteTrigger, ServesOneTriggerPerRun) {
    CTestPixolancerDlg& d = startStation(/*stillPin=*/true);
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return library.pendingStillPaths.size() == 1; }));
    EXPECT_TRUE(g_bCloseAfterShot);

    d.OnShoot(); // the user, before the first photo is reported
    EXPECT_FALSE(g_bCloseAfterShot);
    reportStillPhoto(library.pendingStillPaths[0]);
    reportStillPhoto(library.pendingStillPaths[1]);
    ASSERT_TRUE(waitFor([&] { return g_arrGalleryFiles.size() == 2; }));

    callerWrites("1"); // written again: nobody is polling any more
    letItPoll();
    EXPECT_EQ(library.callsStartingWith("CaptureFromStill").size(), 2);
    EXPECT_FALSE(ended());
    EXPECT_EQ(photoKey(), "1");
}

// The dialog may end while the thread waits for its shot to be taken:
// neither waits for the other, and no shot follows the end.
TEST_F(RemoteTrigger, EndingTheDialogWhileAShotIsAskedForTakesNone) {
    CTestPixolancerDlg& d = startStation();
    callerWrites("1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // GUI thread busy
    d.reject();
    ASSERT_TRUE(ended());
    QCoreApplication::processEvents();
    EXPECT_TRUE(library.callsStartingWith("Capture").isEmpty());
}

TEST_F(RemoteTrigger, WithoutDeviceThereIsNoTrigger) {
    start();
    callerWrites("1");
    letItPoll();
    EXPECT_TRUE(library.callsStartingWith("Capture").isEmpty());
    EXPECT_FALSE(ended());
}

} // namespace
