/*
 * Drives the camera settings window through its own widgets, with no camera behind it. Hand-made
 * CameraControl values describe what the window should offer, and the callback passed to it
 * records each setting as an (id, value) pair. The tests compare that record, and what the widgets
 * show, after each round of changes.
 */
#include "test_application.h"
#include "view/camera_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

using namespace pixolancer;

namespace {

CameraControl control(std::uint32_t id, const char* name, CameraControl::Kind kind, int low,
                      int high, int standard, int value) {
    CameraControl c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.minimum = low;
    c.maximum = high;
    c.defaultValue = standard;
    c.value = value;
    return c;
}

// Matches the whole text and returns nullptr if no button has it, so a misspelt label crashes a
// caller that does not check.
QPushButton* button(QWidget& window, const QString& text) {
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

using Applied = std::vector<std::pair<std::uint32_t, int>>;

} // namespace

TEST(CameraSettingsWindow, EveryKindOfControlActsAtOnceAndDefaultsComeBack) {
    testApplication();
    using Kind = CameraControl::Kind;
    CameraControl powerLine = control(3, "Power line frequency", Kind::Menu, 0, 2, 1, 2);
    powerLine.menuItems = {{0, "Off"}, {1, "50 Hz"}, {2, "60 Hz"}};
    const std::vector<CameraControl> controls = {
        control(1, "Zoom", Kind::Integer, 0, 10, 3, 5),
        control(2, "Auto exposure", Kind::Boolean, 0, 1, 1, 0), powerLine,
        control(4, "Pan reset", Kind::Button, 0, 1, 0, 0)};
    Applied applied;
    CameraSettingsWindow window(
        "Desk camera", controls,
        [&](std::uint32_t id, int value) {
            applied.emplace_back(id, value);
            return true;
        },
        nullptr);

    auto* slider = window.findChild<QSlider*>();
    auto* check = window.findChild<QCheckBox*>();
    auto* menu = window.findChild<QComboBox*>();
    ASSERT_TRUE(slider && check && menu && button(window, "Pan reset"));
    EXPECT_EQ(slider->value(), 5);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(menu->currentText(), "60 Hz");
    EXPECT_TRUE(applied.empty()); // showing the values sets nothing

    slider->setValue(7);
    check->setChecked(true);
    menu->setCurrentIndex(0);
    // A button control has no value of its own; a click is reported as 1.
    button(window, "Pan reset")->click();
    EXPECT_EQ(applied, (Applied{{1, 7}, {2, 1}, {3, 0}, {4, 1}}));

    applied.clear();
    button(window, "Restore defaults")->click();
    // Three pairs, not four: Pan reset is an action with no state to restore. Auto exposure is
    // sent although it already stands at its default of 1, so defaults are applied without
    // comparing first.
    EXPECT_EQ(applied, (Applied{{1, 3}, {2, 1}, {3, 1}}));
    EXPECT_EQ(slider->value(), 3);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(menu->currentText(), "50 Hz");
}

TEST(CameraSettingsWindow, CameraWithoutControlsSaysSo) {
    testApplication();
    CameraSettingsWindow window(
        "Plain camera", {}, [](std::uint32_t, int) { return true; }, nullptr);
    EXPECT_FALSE(button(window, "Restore defaults")->isEnabled());
    EXPECT_EQ(window.findChild<QSlider*>(), nullptr);
}
