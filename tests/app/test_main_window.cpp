// The main window as its template describes it: controls, texts, hidden
// controls, tab order, radio groups, window kind; and the one end path.
#include "app/CAboutDlg.h"
#include "app/shared_state.h"
#include "case_name.h"
#include "station_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// Checks the main dialog against a hand-written table of its controls, then drives it through its
// ways of ending. Controls are addressed by numeric id through GetDlgItem and the button calls, so
// the table, the tab order and the radio tests share one set of numbers. dialog() hands out the
// window, shown() also puts it on screen, which the visibility and focus checks rely on, and
// start() serves the tests of window kind and ending. EndPaths runs one body over several
// closures, each ending the dialog its own way, and compares the recorded library calls and the
// settings file afterwards.
struct ControlCase {
    int id;
    const char* type; // Qt class name
    const char* text;
    bool visible;
};

// Rows are looked up by id, so their order does not matter to the test. The text is "" for kinds
// that textOf() does not read: the line edit 1014 has "" here whatever it holds.
const ControlCase kControls[] = {
    {1002, "QFrame", "", true},
    {1000, "QPushButton", "Rotate left", true},
    {1001, "QPushButton", "Rotate right", true},
    {1003, "QPushButton", "Shooting", true},
    {1004, "QComboBox", "", true},
    {1005, "QComboBox", "", true},
    {1008, "QListWidget", "", true},
    {1009, "QPushButton", "Delete", true},
    {1010, "QPushButton", "Select all/Not select", true},
    {1011, "QCheckBox", "Automatic cutting", false},
    {1012, "QCheckBox", "Delete background color", true},
    {1006, "QPushButton", "Submit", true},
    {1013, "QCheckBox", "Delete black edge", true},
    {1014, "QLineEdit", "", true},
    {1015, "QLabel", "Shooting......", false},
    {1016, "QCheckBox", "Image merge", true},
    {1017, "QRadioButton", "Level", true},
    {1018, "QRadioButton", "Vertical", true},
    {1019, "QPushButton", "Focus", true},
    {1020, "QPushButton", "Hardware setup", true},
    {1021, "QRadioButton", "No crop", true},
    {1022, "QRadioButton", "Automatic crop", true},
    {1023, "QRadioButton", "Manual crop", true},
    {1024, "QSlider", "", true},
    {1025, "QLabel", "40", true},
    {1026, "QCheckBox", "Image Size Compression", false},
};

// QAbstractButton covers push buttons, check boxes and radio buttons alike. Any other kind gives a
// null QString, which compares equal to the "" of the table.
QString textOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return {};
}

class MainWindow : public StationTest {
protected:
    // Uses EXPECT, not ASSERT, because a fatal assertion needs a function returning void; after a
    // timeout the test goes on with the window as it is.
    CTestPixolancerDlg& shown() {
        CTestPixolancerDlg& d = dialog();
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        return d;
    }
};

TEST_F(MainWindow, EveryControlOfTheTemplateWithItsKindTextAndVisibility) {
    CTestPixolancerDlg& d = dialog();
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.id);
        QWidget* w = d.GetDlgItem(c.id);
        // Fatal, because the next lines dereference the pointer.
        ASSERT_NE(w, nullptr);
        // className() names the most derived class that has its own meta-object, so a QLabel would
        // not pass for the QFrame 1002.
        EXPECT_STREQ(w->metaObject()->className(), c.type);
        EXPECT_EQ(textOf(w), QString::fromUtf8(c.text));
    }
    // Visibility needs a second pass: isVisible() is false for every child while its window is
    // hidden, so the flags mean something only from here on.
    shown();
    for (const ControlCase& c : kControls)
        EXPECT_EQ(d.GetDlgItem(c.id)->isVisible(), c.visible) << c.id;
    QStringList labels, frames;
    for (QLabel* l : d.findChildren<QLabel*>())
        labels << l->text();
    for (QGroupBox* g : d.findChildren<QGroupBox*>())
        frames << g->title();
    EXPECT_TRUE(labels.contains("Resolution"));
    EXPECT_TRUE(labels.contains("Device"));
    // Sorted so that the comparison does not depend on the order in which the boxes were created.
    // The two untitled boxes count too, and one box more or less fails.
    frames.sort();
    EXPECT_EQ(frames, (QStringList{"", "", "Crop mode", "DPI", "Image quality"}));
}

// Dialog units follow the font: a quarter of the average character width
// across, an eighth of the character height down.
TEST_F(MainWindow, PlacedInDialogUnitsOfItsFont) {
    CTestPixolancerDlg& d = dialog();
    const QFontMetrics m(d.font());
    // The 52 letters divided by 26 give twice the average width; adding 1 before halving rounds to
    // nearest. A width of 390 gives 15, then 16 / 2 = 8 for an average of 7.5.
    const int baseX =
        (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = m.height();
    // Adding half the divisor rounds to nearest in integer arithmetic. With baseX 7, 537 units are
    // (3759 + 2) / 4 = 940 pixels.
    const auto px = [](int units, int base, int div) { return (units * base + div / 2) / div; };
    EXPECT_EQ(d.size(), QSize(px(537, baseX, 4), px(304, baseY, 8)));
    EXPECT_EQ(d.GetDlgItem(1002)->geometry(),
              QRect(px(96, baseX, 4), px(2, baseY, 8), px(334, baseX, 4), px(270, baseY, 8)));
    EXPECT_EQ(d.GetDlgItem(1006)->geometry(),
              QRect(px(450, baseX, 4), px(274, baseY, 8), px(67, baseX, 4), px(21, baseY, 8)));
    EXPECT_EQ(d.minimumSize(), d.maximumSize()); // not resizable
}

TEST_F(MainWindow, TabOrderFollowsTheTemplate) {
    CTestPixolancerDlg& d = shown();
    // The ids of the table that the user can tab to: the hidden check boxes 1011 and 1026, the
    // frame 1002 and the labels 1015 and 1025 are left out.
    const QList<int> tabStops = {1000, 1001, 1003, 1004, 1005, 1008, 1009, 1010, 1012, 1006, 1013,
                                 1014, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024};
    for (qsizetype i = 0; i + 1 < tabStops.size(); ++i) {
        SCOPED_TRACE(tabStops[i]);
        // Inner parts of a control, such as the viewport of a list, sit in the chain as well. Only
        // direct children of the dialog count as stops, so the loop passes over the rest.
        QWidget* next = d.GetDlgItem(tabStops[i])->nextInFocusChain();
        // Hidden controls keep their place in the chain but take no focus.
        while (next->focusPolicy() == Qt::NoFocus || !next->isVisible() ||
               next->parentWidget() != &d)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, d.GetDlgItem(tabStops[i + 1]));
    }
    EXPECT_EQ(d.GetDlgItem(1002)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(d.GetDlgItem(1025)->focusPolicy(), Qt::NoFocus);
}

// Radio buttons with a common parent exclude one another in Qt unless they are grouped. Here 1017
// and 1018 form one set and 1021 to 1023 another, and a check in one must leave the other as it
// was.
TEST_F(MainWindow, RadioGroupsAreIndependent) {
    CTestPixolancerDlg& d = dialog();
    d.CheckDlgButton(1021, true);
    d.CheckDlgButton(1017, true);
    EXPECT_TRUE(d.IsDlgButtonChecked(1021));
    d.CheckDlgButton(1018, true);
    EXPECT_FALSE(d.IsDlgButtonChecked(1017));
    d.CheckDlgButton(1023, true);
    EXPECT_FALSE(d.IsDlgButtonChecked(1021));
    EXPECT_TRUE(d.IsDlgButtonChecked(1018));
}

TEST_F(MainWindow, FloatsOnTopWithMinimiseButNoMaximiseAndNoTaskbarEntry) {
    CTestPixolancerDlg& d = start();
    const Qt::WindowFlags f = d.windowFlags();
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    // The window type is a value within the mask, not a single bit. Qt::Tool shares bits with
    // Qt::Dialog, so a plain "and" would also be true for an ordinary dialog.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(d.windowTitle(), "Ombralens");
    EXPECT_FALSE(d.windowIcon().isNull());
}

TEST_F(MainWindow, AboutBoxFromTheCommandOfTheContextMenu) {
    CTestPixolancerDlg& d = dialog();
    QString caption;
    QStringList texts;
    // route() below blocks in the About box's own event loop, so the inspection is queued first
    // and runs inside that loop. The click at its end closes the box and lets route() return.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        for (QLabel* l : about->findChildren<QLabel*>())
            texts << l->text();
        about->findChild<QPushButton*>()->click();
    });
    d.route(Message::SysCommand, 0, {.id = 16});
    EXPECT_EQ(caption, QString::fromUtf8("关于 TestPixolancer"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("TestPixolancer，1.0 版")));
}

// Every way of ending the dialog stores the settings exactly once.
struct EndCase {
    const char* title;
    // Called with the dialog already on screen and its device open.
    std::function<void(CTestPixolancerDlg&)> end;
    int result;
};

class EndPaths : public StationTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndPaths, RunShutDownOnce) {
    givenDevice("Cam", {{640, 480}});
    CTestPixolancerDlg& d = start();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Start-up has written this file already; with it gone, finding it later proves that the
    // ending wrote it.
    QFile::remove(setIni());
    library.clearCalls();
    GetParam().end(d);
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), GetParam().result);
    EXPECT_EQ(library.callsStartingWith("CloseDevice"), QStringList{"CloseDevice()"});
    EXPECT_TRUE(QFile::exists(setIni()));
    d.reject(); // ending again stores nothing more
    EXPECT_EQ(library.callsStartingWith("CloseDevice").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndPaths,
    ::testing::Values(
        EndCase{"Escape", [](CTestPixolancerDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
                QDialog::Rejected},
        EndCase{"Enter in the DPI box",
                [](CTestPixolancerDlg& d) {
                    // The line edit does not consume Return but passes it on to the dialog, which
                    // ends as accepted.
                    d.m_editDpi->setFocus();
                    QTest::keyClick(d.m_editDpi, Qt::Key_Return);
                },
                QDialog::Accepted},
        EndCase{"close box", [](CTestPixolancerDlg& d) { d.close(); }, QDialog::Rejected}),
    [](const auto& info) { return caseName(info.param.title); });

// The counterpart of Enter in the DPI box: with the focus on a push button, Return belongs to that
// button and must not end the dialog.
TEST_F(MainWindow, EnterOnAFocusedPushButtonPressesIt) {
    CTestPixolancerDlg& d = shown();
    auto* selectAll = qobject_cast<QPushButton*>(d.GetDlgItem(1010));
    int clicks = 0;
    QObject::connect(selectAll, &QPushButton::clicked, [&] { ++clicks; });
    selectAll->setFocus();
    QTest::keyClick(selectAll, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(d.isVisible());
}

} // namespace
