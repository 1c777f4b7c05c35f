// The station started with picture cameras it cannot use: it refuses at once,
// naming the file, with exit status 2, before any window or file is made.
#include "support/oversized_picture.h"
#include "support/station_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One unusable picture. The name also selects the set-up in the test body: "Folder" and "Missing"
// are treated apart, so renaming those rows changes what they test.
struct RefusedPicture {
    const char* name;
    const char* file;    // in the test's folder; "" for /dev/null
    QByteArray contents; // written unless the name is a folder or missing
    const char* problem;
};

// Lets googletest print the case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const RefusedPicture& c) {
    return out << c.name;
}

class PictureCameraRefusal : public ::testing::TestWithParam<RefusedPicture> {};

TEST_P(PictureCameraRefusal, EndsWithStatus2NamingTheFile) {
    const RefusedPicture& c = GetParam();
    // A fresh home for each case, so a SET.ini found at the end can only come from this run.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = *c.file ? home.filePath(c.file) : QStringLiteral("/dev/null");
    if (QByteArray(c.name) == "Folder")
        QDir().mkpath(path);
    else if (QByteArray(c.name) != "Missing" && *c.file) {
        // Closed by its destructor at the end of this block, so the contents are on disk before
        // the station starts.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.contents);
    }

    QProcess station;
    station.setProcessEnvironment(stationEnvironment(home.path()));
    // The kind comes first and the picture after the comma; the message must repeat the path as
    // given here.
    station.start(OMBRALENS_EXECUTABLE, {"--virtual-camera=preview," + path});
    ASSERT_TRUE(station.waitForFinished(60000));

    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(station.readAllStandardError());
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(c.problem)) << message.toStdString();
    // The refusal has to come before the settings file is created.
    EXPECT_FALSE(QFile::exists(home.filePath("Documents/SET.ini")));
}

// The cut JPEG keeps only the first 200 bytes of a 16 x 16 picture. The oversized one states 40000
// x 40000, or 1.6 billion pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureCameraRefusal,
    ::testing::Values(RefusedPicture{"Missing", "page.png", {}, "no such picture file"},
                      RefusedPicture{"Folder", "page.png", {}, "not a regular file"},
                      RefusedPicture{"DeviceNode", "", {}, "not a regular file"},
                      RefusedPicture{"NoPicture", "page.png", "text, not a picture",
                                     "not a picture that can be read"},
                      RefusedPicture{"CutShortJpeg", "page.jpg", jpegStatingSize(16, 16).left(200),
                                     "not a picture that can be read"},
                      RefusedPicture{"OverTheSizeLimit", "page.jpg", jpegStatingSize(40000, 40000),
                                     "picture too large"}),
    [](const ::testing::TestParamInfo<RefusedPicture>& info) {
        // These names hold letters only, so they serve as test names unchanged.
        return std::string(info.param.name);
    });

} // namespace
