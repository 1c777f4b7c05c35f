// The picture-option controls forward their values to the library at once;
// mouse presses and moves over the preview box reach it in box coordinates.
#include "app/shared_state.h"
#include "case_name.h"
#include "station_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

namespace {

// Works the dialog's controls by id and compares the calls the recording library received with a
// written list. openDevice() brings the dialog to an open device and then empties the record, so a
// test that uses it lists only what its own clicks caused. The parameterized fixtures below reuse
// these two steps and add their own tables of cases.
class OptionHandlers : public StationTest {
protected:
    // A missing id, or a control that is no button, leaves the cast null and stops here before it
    // is used. ASSERT_NE leaves only this helper, so the calling test goes on and fails at its own
    // comparison too.
    void click(int id) {
        auto* button = qobject_cast<QAbstractButton*>(dialog().GetDlgItem(id));
        ASSERT_NE(button, nullptr);
        button->click(); // an automatic box or radio toggles, then notifies
    }
    // The order matters: the device is given first, then devices are listed, then resolutions,
    // then the selected pair is opened. Clearing the record comes last, because the calls made by
    // opening would otherwise stand in front of the expected ones.
    void openDevice() {
        givenDevice("Cam", {{640, 480}});
        CTestPixolancerDlg& d = dialog();
        ASSERT_EQ(d.FillDeviceList(), 0);
        ASSERT_EQ(d.FillResolutionList(), 0);
        ASSERT_EQ(d.OpenSelectedDevice(), 0);
        library.clearCalls();
    }
};

struct ClickCase {
    const char* title;
    QList<int> clicks;
    // The complete record in order, not a subset; an empty list means the library must hear
    // nothing.
    QStringList sent;
};

class ClickSequences : public OptionHandlers, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickSequences, SendTheirValues) {
    // No device is opened, so the cases also show which controls stay silent without one. The
    // record is not cleared afterwards, so a call recorded while the dialog is set up would break
    // the comparison as well.
    dialog();
    for (int id : GetParam().clicks)
        click(id);
    EXPECT_EQ(library.calls(), GetParam().sent);
}

// A second click on radio 1023 sends its value again although nothing changes, while a box
// alternates between 1 and 0. Two clicks on 1026 give four calls, ending with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickSequences,
    ::testing::Values(
        ClickCase{"crop radios",
                  {1021, 1022, 1023, 1023},
                  {"SetCutType(0)", "SetCutType(1)", "SetCutType(2)", "SetCutType(2)"}},
        ClickCase{"automatic cutting box", {1011, 1011}, {"SetCutType(1)", "SetCutType(0)"}},
        ClickCase{"background and edges",
                  {1012, 1013, 1012},
                  {"SetDelBgColor(1)", "SetDelBlackEdge(1)", "SetDelBgColor(0)"}},
        ClickCase{"compression always ends off",
                  {1026, 1026},
                  {"SetIsCompressedImage(1)", "SetIsCompressedImage(0)", "SetIsCompressedImage(0)",
                   "SetIsCompressedImage(0)"}},
        ClickCase{"rotation without a device", {1001, 1000, 1001}, {}},
        ClickCase{"focus and setup without a device", {1019, 1020}, {}}),
    [](const auto& info) { return caseName(info.param.title); });

struct RotationCase {
    QList<int> clicks;
    QStringList sent;
};

class Rotation : public OptionHandlers, public ::testing::WithParamInterface<RotationCase> {};

// The step counts modulo 4 and has to start at 0 in each case: 1001 adds one, so four clicks send
// 1, 2, 3, 0, and 1000 takes one away, so its first click sends 3.
TEST_P(Rotation, StepsWrapAround) {
    openDevice();
    for (int id : GetParam().clicks)
        click(id);
    EXPECT_EQ(library.calls(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rotation,
                         ::testing::Values(RotationCase{{1001, 1001, 1001, 1001},
                                                        {"SetRotateAngle(1)", "SetRotateAngle(2)",
                                                         "SetRotateAngle(3)", "SetRotateAngle(0)"}},
                                           RotationCase{{1000}, {"SetRotateAngle(3)"}},
                                           RotationCase{{1000, 1000, 1001},
                                                        {"SetRotateAngle(3)", "SetRotateAngle(2)",
                                                         "SetRotateAngle(3)"}}));

TEST_F(OptionHandlers, RotationStepIsKeptWhileNoDeviceIsOpen) {
    openDevice();
    click(1001);
    CTestPixolancerDlg& d = dialog();
    d.OnCbnSelchangeDevice(); // closes, then reopens
    // Set by hand after the reopening, which would otherwise leave a device to turn. The click
    // that follows must not move the step from 1, and the later click must send 2, not 3.
    g_bDeviceOpen = false;    // as after a failed open
    click(1001);
    EXPECT_EQ(g_nRotateAngle, 1);
    g_bDeviceOpen = true;
    // Drops the calls of the first click and of the reopening, so that one call is left to
    // compare.
    library.clearCalls();
    click(1001);
    EXPECT_EQ(library.calls(), QStringList{"SetRotateAngle(2)"});
}

TEST_F(OptionHandlers, FocusAndSetupReachAnOpenDevice) {
    openDevice();
    click(1019);
    click(1020);
    // The list stands in its own parentheses because the macro would otherwise take the comma
    // between its strings as the start of another argument.
    EXPECT_EQ(library.calls(), (QStringList{"ManualFocus()", "ShowCameraSettingWindow()"}));
}

TEST_F(OptionHandlers, QualityFollowsTheSliderAndEveryRepaint) {
    CTestPixolancerDlg& d = dialog();
    d.show();
    // The value is sent when the slider is painted, and Qt paints a widget only once it is
    // visible, so the test waits for the window first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Without this range, 75 could be clamped to a smaller maximum. The record is cleared
    // afterwards, so a call caused by the range does not count.
    d.m_sliderQuality->setRange(1, 100);
    library.clearCalls();
    d.m_sliderQuality->setValue(75);
    // setValue() only schedules the painting; this delivers it.
    QApplication::processEvents();
    EXPECT_EQ(d.m_staticQuality->text(), "75");
    // last() must not be called on an empty list, hence the assertion. Only the last call is
    // compared, as the number of paints may vary.
    ASSERT_FALSE(library.calls().isEmpty());
    EXPECT_EQ(library.calls().last(), "SetJpgQuality(75)");

    library.clearCalls();
    // repaint() paints at once, without the event loop, so exactly one call is expected although
    // the value is unchanged.
    d.m_sliderQuality->repaint(); // covered and uncovered
    EXPECT_EQ(library.calls(), QStringList{"SetJpgQuality(75)"});
}

TEST_F(OptionHandlers, TypingTheDpiTellsTheLibraryNothing) {
    CTestPixolancerDlg& d = dialog();
    QTest::keyClicks(d.m_editDpi, "3a0x0");
    EXPECT_EQ(d.m_editDpi->text(), "300"); // digits only
    EXPECT_TRUE(library.calls().isEmpty());
}

// Mouse positions relative to the preview box, whose rectangle includes its
// right and bottom edge lines.
struct MouseCase {
    const char* title;
    int dx; // offset from the box's left; kRight means the right edge
    int dy;
    bool forwarded;
};

// Markers far beyond the other offsets in the table, replaced by the real size when the test runs,
// because the box is measured from the dialog.
constexpr int kRight = 100000;
constexpr int kBottom = 100000;

class PreviewMouse : public OptionHandlers, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(PreviewMouse, ForwardsInsideTheBoxOnly) {
    CTestPixolancerDlg& d = dialog();
    const QRect box = d.GetDlgItem(1002)->geometry();
    // width() is one more than the last column QRect counts, and that column is the edge line. For
    // a box 320 wide, x = 320 is still forwarded and 321 is not.
    const int x = GetParam().dx == kRight ? box.width() : GetParam().dx;
    const int y = GetParam().dy == kBottom ? box.height() : GetParam().dy;
    const QPoint at = box.topLeft() + QPoint(x, y);

    QTest::mousePress(&d, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&d, Qt::LeftButton, {}, at);
    // Sent without any button held, after the release, so forwarding a move must not depend on a
    // drag.
    QMouseEvent move(QEvent::MouseMove, at, d.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&d, &move);

    // Positions are expected relative to the box although the events carry dialog coordinates: the
    // middle case must give "50,40" wherever the box lies.
    const QString xy = QString("%1,%2").arg(x).arg(y);
    const QStringList expected = GetParam().forwarded ? QStringList{"PicBoxMouseDown(" + xy + ")",
                                                                    "PicBoxMouseUp(" + xy + ")",
                                                                    "PicBoxMouseMove(" + xy + ")"}
                                                      : QStringList{};
    EXPECT_EQ(library.callsStartingWith("PicBox"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewMouse,
                         ::testing::Values(MouseCase{"top left", 0, 0, true},
                                           MouseCase{"right edge", kRight, 10, true},
                                           MouseCase{"bottom right corner", kRight, kBottom, true},
                                           MouseCase{"middle", 50, 40, true},
                                           MouseCase{"above the box", 5, -1, false},
                                           MouseCase{"left of the box", -1, 5, false}),
                         [](const auto& info) { return caseName(info.param.title); });

TEST_F(OptionHandlers, MovesRightOfAndBelowTheBoxAreNotForwarded) {
    CTestPixolancerDlg& d = dialog();
    const QRect box = d.GetDlgItem(1002)->geometry();
    // One step past each edge line, the nearest points that must be ignored; the other coordinate
    // stays at 5, so a single side decides each time.
    for (QPoint at : {box.topLeft() + QPoint(box.width() + 1, 5),
                      box.topLeft() + QPoint(5, box.height() + 1)}) {
        QMouseEvent move(QEvent::MouseMove, at, d.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&d, &move);
    }
    EXPECT_TRUE(library.callsStartingWith("PicBox").isEmpty());
}

} // namespace
