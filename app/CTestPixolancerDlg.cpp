/*
 * Turns Qt signals and events into messages and calls the handler that the message map holds for
 * them. The constructor builds the controls from template 102 before it connects the map, since
 * connecting looks widgets up by id. Afterwards control signals, window events, the timer and the
 * event filter meet in route(), which finds handlers through the map alone. Ending the dialog
 * routes Destroy once: done() and the destructor share m_destroyed, and whichever runs first sets
 * it.
 */
#include "app/CTestPixolancerDlg.h"

#include "app/CAboutDlg.h"
#include "app/dialog_controls.h"
#include "app/dialog_template.h"
#include "shooting/auto_shooting.h"
#include "shooting/photo_trigger.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimerEvent>

namespace {
// The low four bits must stay zero because OnSysCommand clears them before it compares: with 17
// here, 17 & 0xFFF0 gives 16 and About would not open.
constexpr int kAboutCommand = 16;
constexpr int kAboutString = 101;
constexpr int kIcon = 128;
} // namespace

CTestPixolancerDlg::CTestPixolancerDlg(CaptureLibrary& library, QWidget* parent)
    : QDialog(parent), m_hIcon(loadIcon(kIcon)), m_library(library) {
    createControls();
    connectMessageMap();
    m_autoShooting = std::make_unique<AutoShooting>(*this);
}

CTestPixolancerDlg::~CTestPixolancerDlg() {
    // A dialog torn down without having been ended still stores its state.
    if (!m_destroyed) {
        m_destroyed = true;
        // The child controls still exist in this body, as the QWidget base deletes them
        // afterwards, so the handler can read them.
        route(Message::Destroy, 0);
    }
}

void CTestPixolancerDlg::createControls() {
    const DialogTemplate t = loadDialogTemplate(102);
    setWindowTitle(t.caption);
    setFont(t.font);
    // Fixed size, minimise box but no maximise box, always on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint |
                   (t.exStyle.contains("topmost") ? Qt::WindowStaysOnTopHint : Qt::Widget));
    setFixedSize(DialogUnits(t.font).toPixels(t.size));

    const BuiltControls built = buildControls(t, this);
    // Must be filled before the GetDlgItem() calls below, which look only in m_controls.
    m_controls = built.byId;
    m_cbDevice = qobject_cast<QComboBox*>(GetDlgItem(1004));
    m_cbResolution = qobject_cast<QComboBox*>(GetDlgItem(1005));
    m_listImages = qobject_cast<QListWidget*>(GetDlgItem(1008));
    m_editDpi = qobject_cast<QLineEdit*>(GetDlgItem(1014));
    m_staticShooting = qobject_cast<QLabel*>(GetDlgItem(1015));
    m_btnShoot = qobject_cast<QPushButton*>(GetDlgItem(1003));
    m_sliderQuality = qobject_cast<QSlider*>(GetDlgItem(1024));
    m_staticQuality = qobject_cast<QLabel*>(GetDlgItem(1025));

    // The preview box takes no mouse input itself: presses and moves over it
    // reach the dialog, with or without a button held.
    GetDlgItem(1002)->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
}

void CTestPixolancerDlg::connectMessageMap() {
    // A map entry must name a control of the class its message expects, since the cast result is
    // used directly. The lambdas keep the id, and route() looks the handler up when the signal
    // arrives.
    for (const MessageMapEntry& entry : messageMap()) {
        const int id = entry.control;
        QWidget* control = GetDlgItem(id);
        switch (entry.message) {
        case Message::Clicked:
            connect(qobject_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this,
                    [this, id] { route(Message::Clicked, id); });
            break;
        case Message::SelChange:
            // activated comes only from the user's choice, so filling the list or selecting in
            // code does not route SelChange.
            connect(qobject_cast<QComboBox*>(control), &QComboBox::activated, this,
                    [this, id] { route(Message::SelChange, id); });
            break;
        case Message::EditChange:
            // textChanged, unlike activated above, also reports text set by code through setText()
            // when it differs from the old text.
            connect(qobject_cast<QLineEdit*>(control), &QLineEdit::textChanged, this,
                    [this, id] { route(Message::EditChange, id); });
            break;
        case Message::DoubleClick:
            // Mouse events of an item view go to its viewport, not to the list widget itself, so
            // the filter has to sit there.
            qobject_cast<QListWidget*>(control)->viewport()->installEventFilter(this);
            break;
        case Message::CustomDraw:
            control->installEventFilter(this);
            break;
        default: // the dialog's own messages arrive through its event handlers
            break;
        }
    }
}

// The first entry that matches both message and control wins, and a pair without an entry is
// ignored silently. The dialog's own messages use control 0.
void CTestPixolancerDlg::route(Message message, int control, const MessageArgs& args) {
    for (const MessageMapEntry& entry : messageMap()) {
        if (entry.message == message && entry.control == control) {
            entry.handler(*this, args);
            return;
        }
    }
}

QWidget* CTestPixolancerDlg::GetDlgItem(int id) const {
    return m_controls.value(id, nullptr);
}

bool CTestPixolancerDlg::IsDlgButtonChecked(int id) const {
    const auto* button = qobject_cast<const QAbstractButton*>(GetDlgItem(id));
    return button && button->isChecked();
}

void CTestPixolancerDlg::CheckDlgButton(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
        button->setChecked(checked);
}

// Every way of ending the dialog (Submit, the remote trigger, Enter,
// Escape, the close box, Alt+F4, a termination signal) passes here once,
// while the controls still exist.
void CTestPixolancerDlg::done(int result) {
    // The flag is set before the handler runs, so a nested done() or the later destructor skips
    // Destroy. OnInitDialog reads it too, to see that the dialog was ended during start-up.
    if (!m_destroyed) {
        m_destroyed = true;
        route(Message::Destroy, 0);
    }
    QDialog::done(result);
}

void CTestPixolancerDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out: Return and keypad
    // Enter both count, while Ctrl+Enter goes on to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A push button with the focus takes Enter; otherwise Enter is OK.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window manager owns the window menu, so the About entry lives in the
// context menu of the dialog's surface, after the automatic shooting switch.
void CTestPixolancerDlg::contextMenuEvent(QContextMenuEvent* event) {
    const QString text = loadString(kAboutString);
    if (text.isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(m_autoShooting->action());
    menu.addSeparator();
    QAction* about = menu.addAction(text);
    // exec() returns null when the menu is dismissed, which cannot equal `about`, so only the
    // About entry routes the command.
    if (menu.exec(event->globalPos()) == about)
        route(Message::SysCommand, 0, {.id = kAboutCommand});
}

void CTestPixolancerDlg::paintEvent(QPaintEvent* event) {
    route(Message::Paint, 0);
    QDialog::paintEvent(event);
}

void CTestPixolancerDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    route(Message::Size, 0);
}

void CTestPixolancerDlg::mouseMoveEvent(QMouseEvent* event) {
    route(Message::MouseMove, 0,
          {.point = event->position().toPoint(), .buttons = event->buttons()});
    QDialog::mouseMoveEvent(event);
}

void CTestPixolancerDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        route(Message::LButtonDown, 0,
              {.point = event->position().toPoint(), .buttons = event->buttons()});
    QDialog::mousePressEvent(event);
}

void CTestPixolancerDlg::mouseReleaseEvent(QMouseEvent* event) {
    // For a release, buttons() no longer contains the button just let go, so LButtonUp arrives
    // without LeftButton among its buttons.
    if (event->button() == Qt::LeftButton)
        route(Message::LButtonUp, 0,
              {.point = event->position().toPoint(), .buttons = event->buttons()});
    QDialog::mouseReleaseEvent(event);
}

// Only id 1 has a timer. Starting it while it runs restarts the interval, and it then fires
// repeatedly until KillTimer(1).
void CTestPixolancerDlg::SetTimer(int id, int milliseconds) {
    if (id == 1)
        m_timer1.start(milliseconds, this);
}

void CTestPixolancerDlg::KillTimer(int id) {
    if (id == 1)
        m_timer1.stop();
}

void CTestPixolancerDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer1.timerId())
        route(Message::Timer, 0, {.id = 1});
    else
        QDialog::timerEvent(event);
}

bool CTestPixolancerDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the slider paints itself, so the handler acts ahead of the drawing.
    // The event is not consumed here; the return value is left to QDialog.
    if (event->type() == QEvent::Paint && watched == m_sliderQuality)
        route(Message::CustomDraw, 1024);
    else if (event->type() == QEvent::MouseButtonDblClick && watched == m_listImages->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // indexAt() takes viewport coordinates, which an event of the viewport already has. A
        // double click below the last row gives row -1, and the handler receives that as its item.
        route(Message::DoubleClick, 1008, {.item = m_listImages->indexAt(at).row()});
    }
    return QDialog::eventFilter(watched, event);
}

void CTestPixolancerDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

// The window manager draws the minimised window's icon from windowIcon().
void CTestPixolancerDlg::OnPaint() {}

// Dragging a minimised window is the window manager's affair too.
void CTestPixolancerDlg::OnQueryDragIcon() {}

void CTestPixolancerDlg::OnSetCursor() {}

void CTestPixolancerDlg::OnSize() {}
