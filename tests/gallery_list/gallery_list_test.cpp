// The gallery list against real JPEG files in the photo folder and a real
// qorvex.ini: rows, paths and thumbnails stay together through adds and
// deletes; select-all alternates; a double-click opens a file URL.
#include "app/shared_state.h"
#include "gallery/gallery_row.h"
#include "gallery/photo_opener.h"
#include "gallery/thumbnail.h"
#include "settings/capture_register.h"
#include "station_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// addPhoto() takes these in turn by photo number, so neighbouring photographs never share a
// colour. The ninth is red again, but its width still tells it from the first: 96 + 16 * 8 = 224
// pixels against 96.
const Qt::GlobalColor kColours[] = {Qt::red,     Qt::green,  Qt::blue,     Qt::cyan,
                                    Qt::magenta, Qt::yellow, Qt::darkGray, Qt::darkRed};

// Where the list's style draws a row's check box, in viewport coordinates.
QRect checkBoxRect(const QListWidget& list, const QListWidgetItem& item) {
    // The style lays out just the parts the option names, so both the check box and the picture
    // have to be announced, with the row's rectangle and the icon size. Without the check flag the
    // returned rectangle would be empty and the clicks aimed at it would miss.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(&item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = list.iconSize();
    return list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
}

// Photographs are known by their number, the order in which they were published, while rows are
// known by position. The two agree until a row is deleted; from then on a photograph keeps its
// number and its row moves up.
class GalleryList : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        // Opening is replaced by recording, so a double-click leaves a URL in opened and starts no
        // viewer. It is in place before start() brings the station up.
        SetPhotoOpener([this](const QUrl& url) { opened << url; });
        start();
    }
    void TearDown() override {
        // The recording function holds a pointer to this fixture, so it has to be taken out before
        // the fixture is destroyed.
        SetPhotoOpener({});
        StationTest::TearDown();
    }

    QListWidget& list() { return *dialog().m_listImages; }
    // The cast is unchecked, so the list may hold nothing but GalleryRow items. The position must
    // be below count(), because item() returns null past the end.
    GalleryRow& row(int position) { return static_cast<GalleryRow&>(*list().item(position)); }

    // An unnamed photograph is numbered by how many have been published: with two in paths the
    // result ends in photo002.jpg. The name changes as soon as publish() has run, so callers fetch
    // it first and keep it.
    QString photoPath(const QString& name = {}) const {
        return imageDir() + "/" +
               (name.isEmpty() ? QString("photo%1.jpg").arg(paths.size(), 3, 10, QChar('0'))
                               : name);
    }
    QString addPhoto(const QString& name = {}) {
        // The count is taken before publish() raises it. Photo 2 therefore becomes a blue picture
        // of 128 x 64 pixels, different from photo 1 in both colour and shape.
        const int n = int(paths.size());
        const QString path = photoPath(name);
        // This has to be EXPECT, because ASSERT returns without a value and this function returns
        // the path.
        EXPECT_TRUE(writeTestJpeg(path, 96 + 16 * n, 64, kColours[n % std::size(kColours)]));
        publish(path);
        return path;
    }
    // Publishes a new photograph as the shooting command does, minus the
    // check and selection: register first, then the gallery. Remembers the
    // thumbnail it should show.
    void publish(const QString& path) {
        AddToRegister(path);
        dialog().AddImageToGallery(path);
        paths << path;
        // QImage's comparison also looks at the pixel format, so this copy and the one from
        // shown() are both brought to RGB32 first.
        thumbnails << CreateThumbnail(path, g_nThumbSize).convertToFormat(QImage::Format_RGB32);
    }
    void addPhotos(int count) {
        for (int i = 0; i < count; ++i)
            addPhoto();
    }

    // Goes through the decoration role, which is what an item view asks for when it paints, so the
    // test sees the picture a user would see.
    QImage shown(int position) {
        return row(position)
            .data(Qt::DecorationRole)
            .value<QPixmap>()
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Looks for the path anywhere in the file's text; the key it stands under plays no part.
    bool registered(const QString& path) { return readFile(registerIni()).contains(path.toUtf8()); }

    // click() emits the button's signal before it returns, so a test can check the outcome on the
    // next line without running an event loop.
    void press(int id) { qobject_cast<QAbstractButton*>(dialog().GetDlgItem(id))->click(); }
    void pressDelete() { press(1009); }
    void pressSelectAll() { press(1010); }

    // Halfway between the box's right edge and the row's right edge: with edges at 20 and 200 the
    // click lands at x = 110, clear of the check box.
    QPoint thumbnailCentre(int position) {
        const QRect rect = list().visualItemRect(list().item(position));
        const QRect box = checkBoxRect(list(), *list().item(position));
        return QPoint((box.right() + rect.right()) / 2, rect.center().y());
    }
    // As a mouse delivers it: press, release, double-click, release.
    void doubleClick(QPoint at) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, at);
    }
    QPoint checkBoxCentre(int position) {
        return checkBoxRect(list(), *list().item(position)).center();
    }

    // Walks from the top, so the numbers come out in ascending order and can be compared with a
    // literal list.
    QList<int> checkedRows() {
        QList<int> rows;
        for (int i = 0; i < list().count(); ++i)
            if (list().item(i)->checkState() == Qt::Checked)
                rows << i;
        return rows;
    }
    QList<int> selectedRows() {
        QList<int> rows;
        for (int i = 0; i < list().count(); ++i)
            if (list().item(i)->isSelected())
                rows << i;
        return rows;
    }

    // Every row stands for the path at its position and shows that path's
    // own thumbnail through an image index equal to its position.
    void expectGalleryHolds(const QList<int>& photos) {
        // The argument lists photo numbers in row order. After photos 1 and 3 of five are deleted,
        // {0, 2, 4} demands that row 1 has image index 1 but the path and thumbnail of photo 2.
        QStringList expected;
        for (int i : photos)
            expected << paths[i];
        EXPECT_EQ(g_arrGalleryFiles, expected);
        // The loop below indexes both the list and photos, so a wrong count must stop here. ASSERT
        // leaves just this helper; the calling test carries on.
        ASSERT_EQ(list().count(), photos.size());
        ASSERT_EQ(dialog().m_imageList.size(), photos.size());
        for (int p = 0; p < photos.size(); ++p) {
            EXPECT_EQ(row(p).imageIndex(), p);
            EXPECT_TRUE(shown(p) == thumbnails[photos[p]]) << "row " << p;
        }
    }

    // Grows with each publish() and never shrinks, like thumbnails beside it, so a deleted
    // photograph can still be looked up by its number.
    QStringList paths;
    QList<QImage> thumbnails;
    QList<QUrl> opened;
};

TEST_F(GalleryList, AddAppendsABareRowShowingItsOwnThumbnail) {
    addPhotos(2);
    // The first row is selected beforehand to show that adding a photograph neither moves nor
    // extends the selection.
    list().item(0)->setSelected(true);
    addPhoto();

    expectGalleryHolds({0, 1, 2});
    EXPECT_EQ(g_nNewItemIndex, 2);
    const QListWidgetItem& added = *list().item(2);
    EXPECT_TRUE(added.text().isEmpty());
    EXPECT_EQ(added.checkState(), Qt::Unchecked);
    EXPECT_FALSE(added.isSelected());
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_EQ(dialog().m_imageList[2].size(), QSize(g_nThumbSize, g_nThumbSize));
    EXPECT_EQ(list().iconSize(), QSize(g_nThumbSize, g_nThumbSize));
}

TEST_F(GalleryList, NewRowIsScrolledWhollyIntoView) {
    // The dialog is shown so that the list has its real height and scroll range before rows are
    // added.
    dialog().show();
    addPhotos(8);
    const QRect last = list().visualItemRect(list().item(7));
    EXPECT_GE(last.height(), g_nThumbSize);
    // Wholly visible from top to bottom; a row is wider than this list, as
    // the check box and the thumbnail together take more than its width.
    EXPECT_GE(last.top(), 0);
    // QRect::bottom() is the last row of pixels inside the rectangle, so equality still means
    // fully visible.
    EXPECT_LE(last.bottom(), list().viewport()->rect().bottom());
    // A scrolled bar proves that eight rows do not fit, without which the two checks above would
    // hold with no scrolling at all.
    EXPECT_GT(list().verticalScrollBar()->value(), 0);
}

// All lists hold photo numbers. List, disk and register are stated separately because they can
// part: a file already gone leaves its register entry behind, and one that cannot be deleted stays
// on disk while its row and entry go.
struct DeleteCase {
    const char* title;
    int rows;
    QList<int> checked;
    QList<int> goneBefore;  // files another program removed before "Delete"
    QList<int> undeletable; // a non-empty folder stands in the file's place
    QList<int> remaining;
    QList<int> onDisk;
    QList<int> inRegister;
};

class DeleteCases : public GalleryList, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCases, RemoveCheckedRowsFromListDiskAndRegister) {
    const DeleteCase& c = GetParam();
    for (int i = 0; i < c.rows; ++i) {
        if (c.undeletable.contains(i)) {
            // Taken before publish(), so the folder gets the very name the photograph with this
            // number would have had.
            const QString folder = photoPath();
            ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
            publish(folder);
        } else {
            addPhoto();
        }
    }
    // Removed after publishing, so the row and the register entry exist while the file does not.
    for (int i : c.goneBefore)
        ASSERT_TRUE(QFile::remove(paths[i]));
    // Nothing has been deleted yet, so a photo number is still its row.
    for (int i : c.checked)
        list().item(i)->setCheckState(Qt::Checked);

    pressDelete();

    expectGalleryHolds(c.remaining);
    for (int i = 0; i < c.rows; ++i) {
        EXPECT_EQ(QFileInfo::exists(paths[i]), c.onDisk.contains(i)) << "photo " << i;
        EXPECT_EQ(registered(paths[i]), c.inRegister.contains(i)) << "photo " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteCases,
    ::testing::Values(
        DeleteCase{"rows 1 and 3 of five", 5, {1, 3}, {}, {}, {0, 2, 4}, {0, 2, 4}, {0, 2, 4}},
        DeleteCase{"nothing checked", 3, {}, {}, {}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        DeleteCase{"every row", 3, {0, 1, 2}, {}, {}, {}, {}, {}},
        // Nothing to delete, so the register is left as it was.
        DeleteCase{"file already gone", 3, {1}, {1}, {}, {0, 2}, {0, 2}, {0, 1, 2}},
        DeleteCase{"file cannot be deleted", 3, {1}, {}, {1}, {0, 2}, {0, 1, 2}, {0, 2}}),
    [](const auto& info) {
        // GoogleTest accepts just letters, digits and underscores in a case name: "rows 1 and 3 of
        // five" becomes rows_1_and_3_of_five. Titles must stay distinct after this.
        QString name = info.param.title;
        name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        return name.toStdString();
    });

TEST_F(GalleryList, DeleteLeavesTheOtherRowsAsTheyWereAndLaterAddsFollowOn) {
    addPhotos(4);
    pressSelectAll();
    list().item(0)->setCheckState(Qt::Unchecked); // selected, not checked: stays
    // Row 2 is now neither checked nor selected, which leaves 1 and 3 to be deleted. Photo 2 must
    // move up to row 1 without picking up the selection of the row that was there.
    list().item(2)->setCheckState(Qt::Unchecked);
    list().item(2)->setSelected(false);

    pressDelete();

    expectGalleryHolds({0, 2});
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_TRUE(checkedRows().isEmpty());
    // Deleting does not reset the flag, so the next press of select-all would clear the rows.
    EXPECT_TRUE(g_bSelectAllState);

    // This is photo 4, since four were published before it, but it lands in row 2 of the shortened
    // list.
    addPhoto();
    expectGalleryHolds({0, 2, 4});
    EXPECT_EQ(g_nNewItemIndex, 2);
}

TEST_F(GalleryList, SelectAllAlternatesWhateverTheRowsShow) {
    addPhotos(3);
    // Checking rows by hand leaves the flag alone. The first press therefore still turns
    // everything on, although every box is already checked.
    for (int i = 0; i < 3; ++i)
        list().item(i)->setCheckState(Qt::Checked);
    list().item(1)->setSelected(true);

    pressSelectAll();
    EXPECT_TRUE(g_bSelectAllState);
    EXPECT_EQ(checkedRows(), QList<int>({0, 1, 2}));
    EXPECT_EQ(selectedRows(), QList<int>({0, 1, 2}));

    pressSelectAll();
    EXPECT_FALSE(g_bSelectAllState);
    EXPECT_TRUE(checkedRows().isEmpty());
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST_F(GalleryList, SelectAllOnAnEmptyGalleryOnlyFlipsItsFlag) {
    pressSelectAll();
    EXPECT_TRUE(g_bSelectAllState);
    EXPECT_EQ(list().count(), 0);
    pressSelectAll();
    EXPECT_FALSE(g_bSelectAllState);
}

TEST_F(GalleryList, DoubleClickOnARowOpensItsFileUrl) {
    addPhoto();
    // In a URL '#' starts a fragment and '%' an escape, so this name comes back intact only if the
    // path was encoded properly on the way.
    const QString path = addPhoto("shot 2 #1%.jpg");
    doubleClick(thumbnailCentre(1));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), path);
}

TEST_F(GalleryList, DoubleClickBelowTheLastRowOpensNothing) {
    dialog().show();
    addPhoto();
    const QRect last = list().visualItemRect(list().item(0));
    const QPoint below(last.center().x(), last.bottom() + 10);
    // Guards the test itself: a point outside the viewport would open nothing for the wrong
    // reason.
    ASSERT_LT(below.y(), list().viewport()->height());
    doubleClick(below);
    // Sends the message directly with item 1, the first index past a list of one row, which a
    // mouse click could not produce.
    dialog().route(Message::DoubleClick, 1008, {.item = 1});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GalleryList, DoubleClickOnARowWhoseFileWasRemovedOpensNothing) {
    addPhoto();
    ASSERT_TRUE(QFile::remove(paths[0]));
    doubleClick(thumbnailCentre(0));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(list().count(), 1);
}

TEST_F(GalleryList, CheckBoxClickTogglesWithoutTouchingTheSelection) {
    addPhotos(2);
    list().item(0)->setSelected(true);

    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, checkBoxCentre(1));
    EXPECT_EQ(checkedRows(), QList<int>{1});
    EXPECT_EQ(selectedRows(), QList<int>{0});

    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, checkBoxCentre(1));
    EXPECT_TRUE(checkedRows().isEmpty());
    EXPECT_EQ(selectedRows(), QList<int>{0});
}

TEST_F(GalleryList, ThumbnailClickSelectsWithoutTouchingTheCheckBox) {
    addPhotos(2);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, thumbnailCentre(1));
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_TRUE(checkedRows().isEmpty());
}

TEST_F(GalleryList, DoubleClickOnACheckBoxOpensThePhotoAndTogglesOnce) {
    addPhotos(2);
    list().item(0)->setSelected(true);
    // The gesture contains two releases over the box. If both toggled it, the box would end
    // unchecked, so the single checked row below shows that just one counted.
    doubleClick(checkBoxCentre(1));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), paths[1]);
    EXPECT_EQ(checkedRows(), QList<int>{1});
    EXPECT_EQ(selectedRows(), QList<int>{0});
}

} // namespace
