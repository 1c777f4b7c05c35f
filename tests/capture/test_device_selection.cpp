// Device and resolution lists against the scripted library: default
// choice, still pins, switching, and the three device messages.
#include "app/shared_state.h"
#include "case_name.h"
#include "station_fixture.h"

#include <QComboBox>

namespace {

// Runs the device step of start-up by itself against a scripted library, then compares the lines
// of the combo boxes, the recorded calls and the messages. FillDeviceList(), FillResolutionList()
// and OpenSelectedDevice() build on one another and must run in that order. Most failure tests
// call them singly to see which one reports the trouble. The switching tests first open a device,
// clear the call log and then emit activated(), so that the log holds only what the switch itself
// caused.
QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Start-up's device step alone.
void openFirstDevice(CTestPixolancerDlg& d) {
    // Each step runs only if the one before returned 0, so a failed list leaves the device
    // unopened.
    if (d.FillDeviceList() == 0 && d.FillResolutionList() == 0)
        d.OpenSelectedDevice();
}

struct DefaultChoiceCase {
    const char* title;
    QList<FakeResolution> resolutions;
    QStringList listed;
    // Index among the listed lines, which differs from the library's index once an unreadable
    // entry has been left out.
    int selected;
    QString open;
};

class DefaultResolution : public StationTest,
                          public ::testing::WithParamInterface<DefaultChoiceCase> {};

TEST_P(DefaultResolution, ListsInLibraryOrderAndOpensTheChoice) {
    givenDevice("Cam", GetParam().resolutions);
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    EXPECT_EQ(items(d.m_cbResolution), GetParam().listed);
    EXPECT_EQ(d.m_cbResolution->currentIndex(), GetParam().selected);
    // Comparing the whole list also proves that the device was opened once only.
    EXPECT_EQ(library.callsStartingWith("OpenDevice"), QStringList{GetParam().open});
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultResolution,
    ::testing::Values(DefaultChoiceCase{"greatest height wins",
                                        {{640, 480}, {1920, 1080}, {1280, 720}},
                                        {"640*480", "1920*1080", "1280*720"},
                                        1,
                                        "OpenDevice(0,1920,1080,1)"},
                      DefaultChoiceCase{"equal heights keep the first",
                                        {{1600, 1200}, {2048, 1200}},
                                        {"1600*1200", "2048*1200"},
                                        0,
                                        "OpenDevice(0,1600,1200,1)"},
                      DefaultChoiceCase{"no height: greatest width",
                                        {{800, 0}, {1024, 0}, {640, 0}},
                                        {"800*0", "1024*0", "640*0"},
                                        1,
                                        "OpenDevice(0,1024,0,1)"},
                      DefaultChoiceCase{"unreadable entry gets no line",
                                        {{4000, 3000, -1}, {320, 240}},
                                        {"320*240"},
                                        0,
                                        "OpenDevice(0,320,240,1)"}),
    [](const auto& info) { return caseName(info.param.title); });

using StillPin = StationTest;

TEST_F(StillPin, UsesStillListAndOpensEx) {
    givenDevice("Still", {{2592, 1944}, {640, 480}}, /*stillPin=*/true);
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    EXPECT_TRUE(g_bStillCallbackMode);
    EXPECT_TRUE(g_bDeviceOpen);
    // The full sequence matters: the callback is registered before the still resolutions are read
    // and before the device is opened, and the ordinary resolution list is not queried at all.
    EXPECT_EQ(library.calls(),
              (QStringList{"GetDeviceCount()", "GetDeviceName(0)", "IsStillPinDevice(0)",
                           "SetStillPhotoCallBack()", "GetStillResolutionCount(0)",
                           "GetStillResolution(0)", "GetStillResolution(1)",
                           "OpenDeviceEx(0,2592,1944,1)"}));
    EXPECT_NE(library.stillCallback, nullptr);
}

using DeviceFailures = StationTest;

TEST_F(DeviceFailures, NoDeviceSaysSoAndOpensNothing) {
    CTestPixolancerDlg& d = dialog();
    EXPECT_EQ(d.FillDeviceList(), -1);
    EXPECT_EQ(messages, QStringList{"No device\uFF01"});
    EXPECT_EQ(d.m_cbDevice->count(), 0);
    EXPECT_TRUE(library.callsStartingWith("Open").isEmpty());
}

TEST_F(DeviceFailures, NoNameReadableCountsAsNoDevice) {
    givenDevice("Cam", {{640, 480}});
    // Makes the library report an error for the name; with no other device left, the outcome is
    // the same as having none.
    library.devices[0].nameStatus = -1;
    EXPECT_EQ(dialog().FillDeviceList(), -1);
    EXPECT_EQ(messages, QStringList{"No device\uFF01"});
}

TEST_F(DeviceFailures, UnreadableNameShiftsNoDeviceNumber) {
    givenDevice("Broken", {{640, 480}});
    library.devices[0].nameStatus = -1;
    givenDevice("Working", {{800, 600}});
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    EXPECT_EQ(items(d.m_cbDevice), QStringList{"Working"});
    // The only line in the box has index 0, yet device 1 is opened: each line has to keep the
    // library's number of its device instead of relying on its own position.
    EXPECT_EQ(library.callsStartingWith("OpenDevice"), QStringList{"OpenDevice(1,800,600,1)"});
}

TEST_F(DeviceFailures, DeviceWithoutResolutionOpensNothingSilently) {
    givenDevice("Empty", {});
    CTestPixolancerDlg& d = dialog();
    ASSERT_EQ(d.FillDeviceList(), 0);
    // A device that reports no resolutions gives -1, which keeps openFirstDevice() from going on
    // to the open.
    EXPECT_EQ(d.FillResolutionList(), -1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(g_bDeviceOpen);
}

TEST_F(DeviceFailures, OnlyResolutionUnreadableOpensNothingSilently) {
    givenDevice("Cam", {{640, 480, -1}});
    CTestPixolancerDlg& d = dialog();
    ASSERT_EQ(d.FillDeviceList(), 0);
    // Unlike a device with no resolutions, one whose only entry cannot be read still gives 0. The
    // box is empty all the same, and OpenSelectedDevice() then returns 0 without opening anything.
    EXPECT_EQ(d.FillResolutionList(), 0);
    EXPECT_EQ(d.OpenSelectedDevice(), 0);
    EXPECT_EQ(d.m_cbResolution->count(), 0);
    EXPECT_TRUE(library.callsStartingWith("Open").isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DeviceFailures, RefusedOpenSaysSoAndLeavesNothingOpen) {
    givenDevice("Cam", {{640, 480}});
    library.devices[0].openStatus = -5;
    CTestPixolancerDlg& d = dialog();
    ASSERT_EQ(d.FillDeviceList(), 0);
    ASSERT_EQ(d.FillResolutionList(), 0);
    EXPECT_EQ(d.OpenSelectedDevice(), -1);
    EXPECT_FALSE(g_bDeviceOpen);
    EXPECT_EQ(messages, QStringList{"Failed to open camera\uFF01"});
    // The refusal does not empty the list, so the resolution can still be chosen.
    EXPECT_EQ(items(d.m_cbResolution), QStringList{"640*480"});
}

using Switching = StationTest;

TEST_F(Switching, ToDeviceWithoutResolutionSaysSoAndClosesOnce) {
    givenDevice("A", {{640, 480}});
    givenDevice("B", {});
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    library.clearCalls();
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user, so the signal is emitted by hand.
    d.m_cbDevice->setCurrentIndex(1);
    emit d.m_cbDevice->activated(1);
    EXPECT_EQ(messages, QStringList{"Failed to switch camera\uFF01"});
    EXPECT_EQ(d.m_cbResolution->count(), 0);
    EXPECT_FALSE(g_bDeviceOpen);
    // The old device is closed before the new one turns out to have no resolutions, and the
    // failure must not close it a second time.
    EXPECT_EQ(library.callsStartingWith("CloseDevice").size(), 1);

    // The next selection change tries again.
    messages.clear();
    // After the failed switch nothing is open, and choosing the first device again must open it
    // without a message.
    d.m_cbDevice->setCurrentIndex(0);
    emit d.m_cbDevice->activated(0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(g_bDeviceOpen);
}

TEST_F(Switching, FromStillPinToPreviewDeviceClearsTheMode) {
    givenDevice("Still", {{1024, 768}}, true);
    givenDevice("Preview", {{640, 480}});
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    ASSERT_TRUE(g_bStillCallbackMode);
    library.clearCalls();
    d.m_cbDevice->setCurrentIndex(1);
    emit d.m_cbDevice->activated(1);
    EXPECT_FALSE(g_bStillCallbackMode);
    EXPECT_NE(library.stillCallback, nullptr); // never unregistered
    // The old device is closed before the new one is asked anything. The names are not read again,
    // and the mode follows from the answer to IsStillPinDevice(1).
    EXPECT_EQ(library.calls(),
              (QStringList{"CloseDevice()", "IsStillPinDevice(1)", "GetResolutionCount(1)",
                           "GetResolution(0)", "OpenDevice(1,640,480,1)"}));
}

TEST_F(Switching, ResolutionChangeReopensSameDeviceInSameMode) {
    givenDevice("Still", {{1024, 768}, {640, 480}}, true);
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    library.clearCalls();
    d.m_cbResolution->setCurrentIndex(1);
    emit d.m_cbResolution->activated(1);
    // Neither the kind of device nor its resolutions are queried again, so the reopening depends
    // on the mode and the list kept from the first open.
    EXPECT_EQ(library.calls(), (QStringList{"CloseDevice()", "OpenDeviceEx(0,640,480,1)"}));
    EXPECT_TRUE(g_bDeviceOpen);
}

TEST_F(Switching, ReopenSendsManualCropAgain) {
    givenDevice("Cam", {{1024, 768}, {640, 480}});
    CTestPixolancerDlg& d = dialog();
    openFirstDevice(d);
    d.CheckDlgButton(1023, true);
    library.clearCalls();
    // The current line has not been changed, so this also covers choosing the resolution that is
    // already selected.
    emit d.m_cbResolution->activated(1);
    // The crop mode has to follow the open, so it must be the last call of the sequence.
    EXPECT_EQ(library.calls().last(), "SetCutType(2)");
}

} // namespace
