/*
 * Turns a dialog template into Qt widgets, all direct children of the dialog. buildControls()
 * walks the template once, letting createWidget() choose the class and then applying font,
 * geometry, id, visibility, radio group and tab order. The loop carries the open radio group and
 * the last tab stop from one control to the next, so the order of the template matters.
 */
#include "app/dialog_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

namespace {

// A button without a more specific style becomes a push button; an unknown kind ends the program
// through qFatal().
QWidget* createWidget(const ControlTemplate& c, QWidget* parent) {
    if (c.kind == QLatin1String("static")) {
        if (c.has("blackframe")) {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::Box);
            frame->setStyleSheet(QStringLiteral("QFrame { border: 1px solid black; }"));
            return frame;
        }
        auto* label = new QLabel(parent);
        if (c.has("icon"))
            label->setPixmap(loadIcon(c.text.toInt()).pixmap(32, 32));
        else
            label->setText(c.text);
        // Keeps text that looks like markup literal, such as "<b>".
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    if (c.kind == QLatin1String("button")) {
        if (c.has("autocheckbox"))
            return new QCheckBox(c.text, parent);
        if (c.has("autoradiobutton"))
            return new QRadioButton(c.text, parent);
        if (c.has("groupbox"))
            return new QGroupBox(c.text, parent);
        auto* button = new QPushButton(c.text, parent);
        button->setAutoDefault(true); // Enter presses the push button that has the focus
        button->setDefault(c.has("defpushbutton"));
        return button;
    }
    if (c.kind == QLatin1String("combobox")) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.has("dropdown"));
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    if (c.kind == QLatin1String("listview"))
        return new QListWidget(parent);
    if (c.kind == QLatin1String("edit")) {
        auto* edit = new QLineEdit(parent);
        // The validator limits typing to digits and allows an empty field; setText() bypasses it.
        // The edit owns it as its parent.
        if (c.has("number"))
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    if (c.kind == QLatin1String("trackbar")) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setTickPosition(QSlider::NoTicks);
        return slider;
    }
    qFatal("unknown control kind %s", qPrintable(c.kind));
}

} // namespace

BuiltControls buildControls(const DialogTemplate& t, QWidget* dialog) {
    const DialogUnits units(t.font);
    BuiltControls built;
    QButtonGroup* radioGroup = nullptr;
    // Radio buttons with the same parent exclude one another in Qt unless button groups divide
    // them. With radios A (group), B and C (group), the flag is cleared at A and at C, so A and B
    // share one button group and C starts another.
    bool radioGroupOpen = false;
    QWidget* previousTabStop = nullptr;

    for (const ControlTemplate& c : t.controls) {
        QWidget* w = createWidget(c, dialog);
        // Set before sizeHint() is asked, since the height of a combo box below depends on the
        // font.
        w->setFont(t.font);
        QRect r = units.toPixels(c.rect);
        // A combo box's template height includes its dropped-down list.
        if (c.kind == QLatin1String("combobox"))
            r.setHeight(w->sizeHint().height());
        w->setGeometry(r);
        // -1 marks a control without an id. A repeated id replaces the earlier widget in byId.
        if (c.id != -1) {
            w->setObjectName(QString::number(c.id));
            built.byId.insert(c.id, w);
        }
        if (c.has("hidden"))
            w->setHidden(true);

        // Radio buttons belong together from a group start to the next one.
        if (c.has("group"))
            radioGroupOpen = false;
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            if (!radioGroupOpen) {
                radioGroup = new QButtonGroup(dialog);
                radioGroupOpen = true;
            }
            radioGroup->addButton(radio);
        }

        // Controls without a tab stop leave previousTabStop alone, so the chain runs past them.
        if (c.has("tabstop")) {
            w->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, w);
            previousTabStop = w;
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
        built.inTabOrder.append(w);
    }
    // Frames drawn behind the controls they surround.
    for (QWidget* w : built.inTabOrder)
        if (qobject_cast<QGroupBox*>(w))
            w->lower();
    return built;
}
