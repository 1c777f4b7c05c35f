// Photo names from the local time: digits without leading zeros, blank-
// padded milliseconds, and no name that is already on disk.
#include "app/shared_state.h"
#include "shooting/photo_path.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks MakePhotoPath against fixed times in a real temporary folder, and WideToAnsi by a round
// trip through the local encoding. The fixture points the global g_strImageDir at its own folder,
// name() returns the path made there without the folder, and create() occupies a name. A collision
// test therefore calls create() before it asks name() again.
QDateTime at(int year, int month, int day, int hour, int minute, int second, int ms) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

class PhotoPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        g_strImageDir = m_dir.path();
    }
    // The global outlives the fixture, so it must not keep the path of a folder that is deleted
    // with m_dir.
    void TearDown() override { g_strImageDir.clear(); }

    QString name(const QString& suffix, const QDateTime& time) const {
        const QString path = MakePhotoPath(suffix, time);
        // EXPECT, since gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(path.startsWith(m_dir.path() + "/")) << path.toStdString();
        return path.mid(m_dir.path().size() + 1);
    }
    void create(const QString& fileName) const {
        QFile file(m_dir.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    QTemporaryDir m_dir;
};

struct NameCase {
    QDateTime time;
    QString single;
    QString merged;
};

TEST_F(PhotoPath, NamesFollowTheLocalTime) {
    // The first case joins 2019, 3, 7, 9, 5, 2 and " 45": only the milliseconds have a fixed
    // width, three characters.
    const NameCase cases[] = {
        {at(2019, 3, 7, 9, 5, 2, 45), "201937952 45.jpg", "201937952 45ok.jpg"},
        {at(2019, 11, 21, 14, 30, 59, 500), "20191121143059500.jpg", "20191121143059500ok.jpg"},
        {at(2020, 1, 1, 0, 0, 0, 0), "202011000  0.jpg", "202011000  0ok.jpg"},
        {at(2019, 12, 31, 23, 59, 59, 999), "20191231235959999.jpg", "20191231235959999ok.jpg"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.time.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(name(".jpg", c.time), c.single);
        EXPECT_EQ(name("ok.jpg", c.time), c.merged);
    }
}

// 1 November and 11 January read alike, and so do 1:23:45 and 12:03:45.
TEST_F(PhotoPath, ARepeatedNameNeverOverwrites) {
    // 2019+11+1+1+23+45+600 and 2019+1+11+12+3+45+600 both join to 201911112345600.
    const QDateTime november = at(2019, 11, 1, 1, 23, 45, 600);
    const QDateTime january = at(2019, 1, 11, 12, 3, 45, 600);
    ASSERT_EQ(name(".jpg", november), "201911112345600.jpg");

    create("201911112345600.jpg");
    EXPECT_EQ(name(".jpg", january), "201911112345600_2.jpg");
    create("201911112345600_2.jpg");
    EXPECT_EQ(name(".jpg", january), "201911112345600_3.jpg");

    // A merged name keeps its "ok.jpg" ending.
    EXPECT_EQ(name("ok.jpg", january), "201911112345600ok.jpg");
    create("201911112345600ok.jpg");
    // The counter goes before the suffix and runs per suffix: "_2" is free here although "_2.jpg"
    // exists.
    EXPECT_EQ(name("ok.jpg", january), "201911112345600_2ok.jpg");
}

TEST(WideToAnsi, GivesTheLocaleBytesOfTheWholePath) {
    const QString path = QStringLiteral("/home/ana/Documents/Image/Größe 2019  5.jpg");
    const QByteArray bytes = WideToAnsi(path);
    EXPECT_EQ(QString::fromLocal8Bit(bytes), path);
    EXPECT_EQ(bytes.constData()[bytes.size()], '\0');
}

} // namespace
