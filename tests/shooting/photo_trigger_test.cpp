// The remote trigger: the calling program writes PHOTO into SET.ini while
// the station runs; "1" takes one photograph and ends the dialog.
#include "app/shared_state.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "shooting_fixture.h"

#include <QCoreApplication>
#include <QFile>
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

// A request always ends the run; the caller learns from the result file
// that no photograph was kept.
struct FailingShot {
    const char* title;
    bool device;
    bool stillPin;
    int captureStatus;
    bool documents;
};

class RequestThatCannotBeServed : public RemoteTrigger,
                                  public ::testing::WithParamInterface<FailingShot> {};

TEST_P(RequestThatCannotBeServed, EndsTheRunAsAFailedShot) {
    const FailingShot& c = GetParam();
    if (c.device)
        givenDevice("Cam", {{640, 480}}, c.stillPin);
    library.captureStatus = c.captureStatus;
    library.stillCaptureStatus = c.captureStatus;
    CTestPixolancerDlg& d = start();
    if (!c.documents)
        g_strImageDir.clear(); // as start-up leaves it without a documents folder
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(d.m_staticShooting->text(), "Shooting failed");
    EXPECT_TRUE(photoFiles().isEmpty());
    EXPECT_TRUE(registerEntries().isEmpty());
    EXPECT_EQ(readFile(documents() + "/CFGFile.bin"), QByteArray("\x02\x00\x00\x00", 4));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestThatCannotBeServed,
    ::testing::Values(FailingShot{"no_device", false, false, 0, true},
                      FailingShot{"preview_capture_fails", true, false, -1, true},
                      FailingShot{"still_capture_refused", true, true, -1, true},
                      FailingShot{"no_documents_folder", true, false, 0, false}),
    [](const auto& info) { return std::string(info.param.title); });

// A still photo that never comes: after the completion timer's 120 ticks the
// run ends as a failed shot.
TEST_F(RemoteTrigger, StillShotNeverReportedEndsTheRun) {
    CTestPixolancerDlg& d = startStation(/*stillPin=*/true);
    callerWrites("1");
    ASSERT_TRUE(waitFor([&] { return g_bCloseAfterShot.load(); }));
    for (int tick = 0; tick < 120; ++tick)
        d.OnTimer(1);
    EXPECT_FALSE(ended());
    d.OnTimer(1);
    EXPECT_TRUE(ended());
    EXPECT_EQ(d.m_staticShooting->text(), "Shooting failed");
}

// With "Image merge" on, the photograph the caller asked for is the front
// shot alone, kept as a single photograph.
class MergeModeRequest : public RemoteTrigger, public ::testing::WithParamInterface<bool> {};

TEST_P(MergeModeRequest, KeepsItsShotAsASinglePhotograph) {
    {
        const bool stillPin = GetParam();
        writeFile(setIni(), "[SET]\nJoinIMG=1\n");
        startStation(stillPin);
        if (stillPin)
            library.onCaptureFromStill = [this](const QString& path) { reportStillPhoto(path); };
        callerWrites("1");
        ASSERT_TRUE(waitFor([&] { return ended(); }));
        const QStringList photos = photoFiles();
        ASSERT_EQ(photos.size(), 1);
        EXPECT_FALSE(photos[0].endsWith("ok.jpg"));
        EXPECT_EQ(registerEntries(), QStringList{photos[0] + "=" + imageDir() + "/" + photos[0]});
        EXPECT_TRUE(library.callsStartingWith("MergeImages").isEmpty());
        EXPECT_EQ(readFile(documents() + "/CFGFile.bin"), QByteArray("\x01\x00\x00\x00", 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MergeModeRequest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "still_pin" : "preview");
});

// A caller that writes the file in place, in steps, keeping it open between
// them: the station neither acts on the half-written file nor writes over it.
TEST_F(RemoteTrigger, CallerWritingInStepsKeepsEveryByte) {
    startStation();
    const QByteArray first = "[Caller]\nJob=42\n[SET]\nDPI=300\n";
    const QByteArray rest = "Quality=40\nPHOTO=1\n";
    {
        QFile file(setIni());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(first);
        file.flush();
        QTest::qWait(700); // long past every settle and quiet time
        EXPECT_EQ(readFile(setIni()), first);
        file.write(rest);
    }
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(library.callsStartingWith("CaptureFromPreview").size(), 1);
    // Shut-down stored its settings on top of the caller's file.
    const QByteArray after = readFile(setIni());
    EXPECT_TRUE(after.startsWith("[Caller]\nJob=42\n[SET]\nDPI=200\nQuality=40\nPHOTO=1\n"))
        << after.constData();
}

} // namespace
