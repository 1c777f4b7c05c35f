// The camera's own controls and focusing.
#include "v4l2/document_camera.h"
#include "v4l2/recording_sink.h"

#include <climits>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

using namespace ombra_test;
using namespace std::chrono_literals;
using pixolancer::CameraControl;
using Kind = CameraControl::Kind;
using Writes = std::vector<std::pair<std::uint32_t, int>>;

namespace {

// The pointer leads into `controls` and is valid only as long as that vector; null means the
// camera did not list the control.
const CameraControl* find(const std::vector<CameraControl>& controls, std::uint32_t id) {
    for (const CameraControl& control : controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

} // namespace

TEST(V4l2Controls, SettingsWindowGetsTheWritableControlsWithValuesAndMenus) {
    ReplayedVideoNodes nodes({documentCamera()});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);

    const std::vector<CameraControl> controls = camera->controls();

    // Class headings, the disabled hue, the read-only orientation and the
    // 64-bit pixel clock are left out; inactive ones stay.
    std::vector<std::uint32_t> ids;
    for (const CameraControl& control : controls)
        ids.push_back(control.id);
    // Comparing whole vectors also pins the order in which the controls are listed, not just which
    // ones are there.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{
                       V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_AUTO_WHITE_BALANCE,
                       V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                       V4L2_CID_EXPOSURE_AUTO, V4L2_CID_PAN_RESET, V4L2_CID_FOCUS_ABSOLUTE,
                       V4L2_CID_FOCUS_AUTO}));

    const CameraControl* brightness = find(controls, V4L2_CID_BRIGHTNESS);
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->name, "Brightness");
    EXPECT_EQ(brightness->kind, Kind::Integer);
    EXPECT_EQ(brightness->minimum, -64);
    EXPECT_EQ(brightness->maximum, 64);
    EXPECT_EQ(brightness->defaultValue, 0);

    const CameraControl* contrast = find(controls, V4L2_CID_CONTRAST);
    ASSERT_TRUE(contrast);
    EXPECT_EQ(contrast->value, 40) << "the camera's current value, not its default";
    EXPECT_EQ(contrast->defaultValue, 32);

    const CameraControl* temperature = find(controls, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    ASSERT_TRUE(temperature);
    EXPECT_EQ(temperature->step, 10);

    EXPECT_EQ(find(controls, V4L2_CID_AUTO_WHITE_BALANCE)->kind, Kind::Boolean);
    EXPECT_EQ(find(controls, V4L2_CID_PAN_RESET)->kind, Kind::Button);

    const CameraControl* power = find(controls, V4L2_CID_POWER_LINE_FREQUENCY);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->kind, Kind::Menu);
    EXPECT_EQ(power->value, 2);
    EXPECT_EQ(power->menuItems, (std::vector<std::pair<int, std::string>>{
                                    {0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}));
    // Entries the driver does not support are missing from the menu.
    const CameraControl* exposure = find(controls, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_TRUE(exposure);
    // Items keep the driver's own indexes, 1 and 3 rather than 0 and 1, because a menu control's
    // value is such an index and not a position in the list.
    EXPECT_EQ(exposure->menuItems, (std::vector<std::pair<int, std::string>>{
                                       {1, "Manual Mode"}, {3, "Aperture Priority Mode"}}));
    // Reading the controls of a camera that isn't streaming must not leave its node open.
    EXPECT_EQ(nodes.openDescriptors(), 0);
}

// The range comes from the driver, so listing has to end soon and without integer overflow
// whatever it states. Each case gives the camera a single menu with such a range.
TEST(V4l2Controls, MenusAreListedWithinBoundsWhateverRangeTheDriverStates) {
    struct Case {
        const char* what;
        int minimum;
        int maximum;
        int entries; // labels the driver answers for, from index 0
        int listed;  // first index listed, then every one up to the bound
    };
    // The first case must not step through two billion indexes, and the second must pass over the
    // negative ones to reach 0, 1 and 2. The third stops at 256 entries, indexes 0 to 255, though
    // 1000 have labels. In the last, an int counter compared with `<= maximum` would overflow
    // after INT_MAX.
    const std::vector<Case> cases = {
        {"a maximum far beyond its entries", 0, INT_MAX, 3, 3},
        {"a negative minimum", INT_MIN, 2, 3, 3},
        {"more entries than any camera menu has", 0, 999, 1000, 256},
        {"a range starting near the top", INT_MAX - 1, INT_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayedNode node = documentCamera();
        ReplayedControl menu{0x009a0990, "Scene Mode", V4L2_CTRL_TYPE_MENU, c.minimum, c.maximum, 1,
                             0};
        // A label's position is its index, so the camera answers for 0 to entries - 1; with no
        // entries every index is refused.
        for (int i = 0; i < c.entries; ++i)
            menu.menu.push_back("Mode " + std::to_string(i));
        // Replaces the camera's other controls, so the menu is the one control expected in the
        // list below.
        node.controls = {menu};
        ReplayedVideoNodes nodes({node});
        auto camera = onlyCamera(nodes);
        ASSERT_TRUE(camera);

        const std::vector<CameraControl> controls = camera->controls();

        ASSERT_EQ(controls.size(), 1u);
        // Stops the test on a wrong size, since the loop below indexes up to `listed`.
        ASSERT_EQ(controls[0].menuItems.size(), std::size_t(c.listed));
        for (int i = 0; i < c.listed; ++i)
            EXPECT_EQ(controls[0].menuItems[i], std::make_pair(i, "Mode " + std::to_string(i)));
    }
}

TEST(V4l2Controls, ControlsActLiveWhileStreamingAndWhileClosed) {
    ReplayedVideoNodes nodes({documentCamera()});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);

    // With no stream running, the write needs the node opened just for it; the descriptor count
    // two lines down shows it was closed again.
    EXPECT_TRUE(camera->setControl(V4L2_CID_BRIGHTNESS, -20));
    EXPECT_EQ(nodes.controlValue("/dev/video0", V4L2_CID_BRIGHTNESS), -20);
    EXPECT_EQ(nodes.openDescriptors(), 0);

    RecordingSink sink;
    ASSERT_TRUE(camera->start({640, 480}, {585, 506}, &sink));
    // Counted after start, so the opens needed for streaming are included and any further one
    // comes from the control calls.
    const int opensWhileStreaming = nodes.openCalls();
    EXPECT_TRUE(camera->setControl(V4L2_CID_BRIGHTNESS, 30));
    // The temporary list lives until the end of this statement, which is long enough for the
    // pointer from find.
    EXPECT_EQ(find(camera->controls(), V4L2_CID_BRIGHTNESS)->value, 30);
    EXPECT_EQ(nodes.openCalls(), opensWhileStreaming) << "the stream's own node is used";
    camera->stop();
    EXPECT_EQ(nodes.controlValue("/dev/video0", V4L2_CID_BRIGHTNESS), 30);
}

// Covers three reasons for refusal. Brightness runs from -64 to 64 on this camera, so 500 is out
// of range.
TEST(V4l2Controls, RefusedWritesReportFailure) {
    ReplayedVideoNodes nodes({documentCamera()});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);

    EXPECT_FALSE(camera->setControl(V4L2_CID_BRIGHTNESS, 500)) << "out of range";
    EXPECT_FALSE(camera->setControl(V4L2_CID_CAMERA_ORIENTATION, 0)) << "read-only";
    EXPECT_FALSE(camera->setControl(V4L2_CID_ZOOM_ABSOLUTE, 1)) << "not on this camera";
    // A false result alone would not show that the camera was left untouched; no write may have
    // been recorded either.
    EXPECT_TRUE(nodes.controlWrites().empty());
}

// One camera's focus controls and the writes that focusing should cause. An empty `focusAuto`
// means the switch doesn't exist, which differs from 0, where it exists but is off.
struct FocusCase {
    const char* name;
    bool oneShot;                 // the camera has V4L2_CID_AUTO_FOCUS_START
    std::optional<int> focusAuto; // the continuous autofocus switch and its value
    Writes expected;              // the writes once the stream has ended
};

// Lets GoogleTest print the case by name in failure messages instead of dumping its bytes. It must
// stay in the namespace of FocusCase to be found.
std::ostream& operator<<(std::ostream& out, const FocusCase& c) {
    return out << c.name;
}

class V4l2Focus : public testing::TestWithParam<FocusCase> {};

TEST_P(V4l2Focus, FocusUsesWhatTheCameraHas) {
    const FocusCase& focus = GetParam();
    ReplayedNode node = documentCamera();
    // The document camera brings its own continuous autofocus switch; it is removed first so that
    // the case alone decides whether there is one and how it is set.
    std::erase_if(node.controls,
                  [](const ReplayedControl& control) { return control.id == V4L2_CID_FOCUS_AUTO; });
    // The switch defaults to 1, but the last member sets its current value, so a case with 0
    // starts with autofocus off.
    if (focus.focusAuto)
        node.controls.push_back({V4L2_CID_FOCUS_AUTO,
                                 "Focus, Automatic Continuous",
                                 V4L2_CTRL_TYPE_BOOLEAN,
                                 0,
                                 1,
                                 1,
                                 1,
                                 0,
                                 {},
                                 focus.focusAuto});
    if (focus.oneShot)
        node.controls.push_back({V4L2_CID_AUTO_FOCUS_START, "Auto Focus, Start",
                                 V4L2_CTRL_TYPE_BUTTON, 0, 0, 0, 0, V4L2_CTRL_FLAG_WRITE_ONLY});
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({640, 480}, {585, 506}, &sink));
    camera->focus();
    // The writes are read right after this, so stop has to switch autofocus back off before it
    // returns: the short spell expects 1, then 0.
    camera->stop(); // a focus spell still running ends with the stream

    EXPECT_EQ(nodes.controlWrites(), focus.expected);
}

// The one-shot case also has the switch, at 0, and expects it untouched: the one-shot button takes
// precedence. A switch already at 1 gets no write, not even an off when the stream stops. The case
// names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cameras, V4l2Focus,
    testing::Values(FocusCase{"OneShot", true, 0, Writes{{V4L2_CID_AUTO_FOCUS_START, 1}}},
                    FocusCase{"ShortSpellOfContinuous", false, 0,
                              Writes{{V4L2_CID_FOCUS_AUTO, 1}, {V4L2_CID_FOCUS_AUTO, 0}}},
                    FocusCase{"AlreadyFocusingItself", false, 1, Writes{}},
                    FocusCase{"NoFocusControl", false, std::nullopt, Writes{}}),
    [](const testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

TEST(V4l2Controls, FocusSpellEndsByItselfWhileStreaming) {
    ReplayedNode node = documentCamera();
    // Starts with continuous autofocus off, so that focus() has to switch it on and later back
    // off.
    for (ReplayedControl& control : node.controls) {
        if (control.id == V4L2_CID_FOCUS_AUTO)
            control.value = 0;
    }
    ReplayedVideoNodes nodes({node});
    auto camera = onlyCamera(nodes);
    ASSERT_TRUE(camera);
    RecordingSink sink;

    ASSERT_TRUE(camera->start({640, 480}, {585, 506}, &sink));
    camera->focus();
    camera->focus(); // pressed again during the spell: the spell goes on
    // Waits for the on and off writes before stop is called; afterwards the off write could have
    // come from stop rather than from the spell running out.
    EXPECT_TRUE(nodes.waitForControlWrites(2, 10s));
    EXPECT_EQ(nodes.controlValue("/dev/video0", V4L2_CID_FOCUS_AUTO), 0);
    camera->stop();

    // Checked after stop, so a repeated write from the second press or an extra off from stop
    // would show up here as a third entry.
    EXPECT_EQ(nodes.controlWrites(), (Writes{{V4L2_CID_FOCUS_AUTO, 1}, {V4L2_CID_FOCUS_AUTO, 0}}));
}
