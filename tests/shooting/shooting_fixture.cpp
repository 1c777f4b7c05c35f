/*
 * Sets up an open station for the shooting tests and gives them ways to drive it and to read what
 * a shot left behind. openStation comes first: it points the shared settings and photo folder
 * paths at the test's own and leaves the dialog with an open device. Shots then run through click
 * and reportStillPhoto, and the last three helpers read the register, the folder and the gallery.
 */
#include "shooting_fixture.h"

#include "app/shared_state.h"
#include "station_home.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>
#include <thread>

CTestPixolancerDlg& ShootingTest::openStation(bool stillPin) {
    givenDevice("Cam", {{640, 480}}, stillPin);
    CTestPixolancerDlg& d = dialog();
    g_pMainDlg = &d;
    g_strSetIniPath = setIni();
    g_strImageDir = imageDir();
    QDir().mkpath(imageDir());
    d.m_listImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(d.FillDeviceList(), 0);
    EXPECT_EQ(d.FillResolutionList(), 0);
    EXPECT_EQ(d.OpenSelectedDevice(), 0);
    // Forgets the calls made while listing and opening, so a test's call list begins with its own
    // first action.
    library.clearCalls();
    return d;
}

void ShootingTest::click(CTestPixolancerDlg& dialog, int control) {
    auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(control));
    ASSERT_NE(button, nullptr);
    button->click();
}

void ShootingTest::reportStillPhoto(const QString& path, bool writeFile) {
    if (writeFile)
        ASSERT_TRUE(writeTestJpeg(path));
    ASSERT_NE(library.stillCallback, nullptr);
    const QByteArray bytes = path.toLocal8Bit();
    // Once join() returns, the callback has ended, so the captured references outlive their use.
    std::thread([&] { library.stillCallback(bytes.constData()); }).join();
}

bool ShootingTest::waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 60000);
}

QStringList ShootingTest::registerEntries() const {
    return ::registerEntries(registerIni());
}

QStringList ShootingTest::photoFiles() const {
    return QDir(imageDir()).entryList(QDir::Files, QDir::Name);
}

QStringList ShootingTest::galleryRows(const CTestPixolancerDlg& dialog) const {
    QStringList rows;
    // Counts the shared file list, not the widget; a file without a list item reads as unchecked
    // and unselected.
    for (int i = 0; i < g_arrGalleryFiles.size(); ++i) {
        const QListWidgetItem* item = dialog.m_listImages->item(i);
        rows << QString("%1 %2 %3")
                    .arg(QFileInfo(g_arrGalleryFiles[i]).fileName(),
                         item && item->checkState() == Qt::Checked ? "checked" : "unchecked",
                         item && item->isSelected() ? "selected" : "unselected");
    }
    return rows;
}
