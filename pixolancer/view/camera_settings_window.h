// The camera's own settings, whatever they are: one row per control (a slider
// for a number, a check box for on/off, a menu for a choice, a button for an
// action), each acting at once, and a button restoring the defaults.
// Non-modal; the device's own list of controls decides what it shows.
#pragma once

#include "devices/capture_device.h"

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

namespace pixolancer {

class CameraSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    // Sets control `id` of the camera to `value`; false when it refuses.
    using Apply = std::function<bool(std::uint32_t id, int value)>;

    CameraSettingsWindow(const QString& cameraName, std::vector<CameraControl> controls,
                         Apply apply, QWidget* parent);

    void restoreDefaults();

private:
    struct Row {
        CameraControl control;
        QSlider* slider = nullptr;
        QLabel* number = nullptr;
        QCheckBox* check = nullptr;
        QComboBox* menu = nullptr;
    };

    void addRow(QFormLayout* form, const CameraControl& control);
    void setShown(Row& row, int value);

    Apply apply_;
    std::vector<Row> rows_;
};

} // namespace pixolancer
