/*
 * Builds a window with a row for each control of a camera and sends every change on at once
 * through apply_. The rows are kept so that restoring the defaults can set both what is shown and
 * the camera itself.
 */
#include "camera_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace pixolancer {

CameraSettingsWindow::CameraSettingsWindow(const QString& cameraName,
                                           std::vector<CameraControl> controls, Apply apply,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), apply_(std::move(apply)) {
    setWindowTitle(tr("Camera settings - %1").arg(cameraName));
    // Closing the window destroys it, so whoever opened it must hold a pointer that notices.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    rows_.reserve(controls.size());
    for (const CameraControl& control : controls)
        addRow(form, control);
    if (controls.empty())
        form->addRow(new QLabel(tr("This camera has no settings of its own.")));

    auto* restore = new QPushButton(tr("Restore defaults"));
    restore->setEnabled(!controls.empty());
    connect(restore, &QPushButton::clicked, this, &CameraSettingsWindow::restoreDefaults);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restore);
    layout->addLayout(buttons);
}

// Each widget gets its value before its signal is connected, so building a row never calls apply_.
// This matters because Session holds its lock while it creates the window, and setControl() would
// take that lock again.
void CameraSettingsWindow::addRow(QFormLayout* form, const CameraControl& control) {
    Row& row = rows_.emplace_back();
    row.control = control;
    const QString name = QString::fromStdString(control.name);
    const std::uint32_t id = control.id;
    switch (control.kind) {
    case CameraControl::Kind::Integer: {
        row.slider = new QSlider(Qt::Horizontal);
        row.slider->setRange(control.minimum, control.maximum);
        // Guards against a step of 0, which becomes 1 with a page step of 10; a step of 5 gives 5
        // and 50.
        row.slider->setSingleStep(std::max(1, control.step));
        row.slider->setPageStep(std::max(1, control.step) * 10);
        row.slider->setValue(control.value);
        row.number = new QLabel(QString::number(control.value));
        // Room for a long number, so that the slider does not change length as digits come and go.
        row.number->setMinimumWidth(row.number->fontMetrics().horizontalAdvance("-00000"));
        // The handlers capture widget pointers and the id rather than `row`, which refers into
        // rows_.
        QLabel* number = row.number;
        connect(row.slider, &QSlider::valueChanged, this, [this, id, number](int value) {
            number->setNum(value);
            apply_(id, value);
        });
        auto* line = new QHBoxLayout;
        line->addWidget(row.slider);
        line->addWidget(row.number);
        form->addRow(name, line);
        break;
    }
    case CameraControl::Kind::Boolean:
        row.check = new QCheckBox;
        row.check->setChecked(control.value != 0);
        connect(row.check, &QCheckBox::toggled, this,
                [this, id](bool on) { apply_(id, on ? 1 : 0); });
        form->addRow(name, row.check);
        break;
    case CameraControl::Kind::Menu: {
        row.menu = new QComboBox;
        for (const auto& [value, label] : control.menuItems)
            row.menu->addItem(QString::fromStdString(label), value);
        // A value missing from the menu gives index -1, which shows no choice; the handler below
        // ignores that index.
        row.menu->setCurrentIndex(row.menu->findData(control.value));
        QComboBox* menu = row.menu;
        connect(row.menu, &QComboBox::currentIndexChanged, this, [this, id, menu](int index) {
            if (index >= 0)
                apply_(id, menu->itemData(index).toInt());
        });
        form->addRow(name, row.menu);
        break;
    }
    case CameraControl::Kind::Button: {
        auto* button = new QPushButton(name);
        // A button has no value to show, so its row keeps no widget and a click just sends 1.
        connect(button, &QPushButton::clicked, this, [this, id] { apply_(id, 1); });
        form->addRow(QString(), button);
        break;
    }
    }
}

void CameraSettingsWindow::setShown(Row& row, int value) {
    // Without this the change would reach apply_ through the widget's signal as well as from
    // restoreDefaults(). The blocked handler also updates the number label, so that is set by hand
    // below.
    const QSignalBlocker quiet(row.slider  ? static_cast<QObject*>(row.slider)
                               : row.check ? static_cast<QObject*>(row.check)
                                           : static_cast<QObject*>(row.menu));
    if (row.slider) {
        row.slider->setValue(value);
        row.number->setNum(value);
    } else if (row.check) {
        row.check->setChecked(value != 0);
    } else if (row.menu) {
        row.menu->setCurrentIndex(row.menu->findData(value));
    }
}

void CameraSettingsWindow::restoreDefaults() {
    for (Row& row : rows_) {
        // Applying a value to a button would set off its action.
        if (row.control.kind == CameraControl::Kind::Button)
            continue;
        setShown(row, row.control.defaultValue);
        // Sent explicitly, because a widget that already shows the default would emit no signal.
        apply_(row.control.id, row.control.defaultValue);
    }
}

} // namespace pixolancer
