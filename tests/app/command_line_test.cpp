// The command line is read before the application exists: help, version and
// option errors need no display, and Qt's own options pass through.
#include "app/command_line.h"
#include "support/case_name.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One command line and the outcome expected of it. The arguments leave out the program name, which
// the test puts in front.
struct CommandLineCase {
    const char* title;
    QStringList arguments;
    // Empty when the program should go on and start; a number when it should end with that status.
    std::optional<int> exitCode;
    QStringList messageHolds;
    // Compared as an optional, so an empty text would not pass for an option that was not given.
    std::optional<QString> virtualCameras;
};

class ReadCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLine, GivesTheOutcome) {
    const CommandLineCase& c = GetParam();
    // The first element stands for the program itself, as in argv.
    const CommandLine line = readCommandLine(QStringList{"/usr/bin/ombralens"} + c.arguments);
    EXPECT_EQ(line.exitCode, c.exitCode);
    for (const QString& text : c.messageHolds)
        EXPECT_TRUE(line.message.contains(text)) << line.message.toStdString();
    // A run that goes on has nothing to tell the user, so any text here is a failure.
    if (!c.exitCode)
        EXPECT_TRUE(line.message.isEmpty()) << line.message.toStdString();
    EXPECT_EQ(line.virtualCameras, c.virtualCameras);
}

// Some rows pin how options combine. A missing picture alone ends with 2, but with --help beside
// it the result is 0 and the usage text. Repeated camera options are joined with commas, and one
// without a value counts as "preview": "still,preview" followed by a bare option gives
// "still,preview,preview".
const CommandLineCase kCases[] = {
    {"nothing", {}, std::nullopt, {}, std::nullopt},
    {"help", {"--help"}, 0, {"Usage: ombralens [options]", "--virtual-camera"}, std::nullopt},
    {"short help", {"-h"}, 0, {"Usage: ombralens"}, std::nullopt},
    {"version", {"--version"}, 0, {"ombralens " OMBRALENS_VERSION "\n"}, std::nullopt},
    {"help wins over a camera",
     {"--virtual-camera=/no/such.jpg", "--help"},
     0,
     {"Usage:"},
     std::nullopt},
    {"unknown option",
     {"--shoot"},
     2,
     {"ombralens: Unknown option 'shoot'", "Usage:"},
     std::nullopt},
    {"stray argument", {"page.jpg"}, 2, {"unexpected argument: page.jpg", "Usage:"}, std::nullopt},
    {"Qt option without its value", {"-platform"}, 2, {"Missing value", "Usage:"}, std::nullopt},
    {"Qt options pass",
     {"-platform", "offscreen", "-style=fusion", "-reverse", "--virtual-camera=still"},
     std::nullopt,
     {},
     "still"},
    {"camera without kind", {"--virtual-camera"}, std::nullopt, {}, "preview"},
    {"several cameras",
     {"--virtual-camera=still,preview", "--virtual-camera"},
     std::nullopt,
     {},
     "still,preview,preview"},
    {"sequence camera", {"--virtual-camera=sequence"}, std::nullopt, {}, "sequence"},
    {"missing picture",
     {"--virtual-camera=preview,/no/such.jpg"},
     2,
     {"ombralens: no such picture file: /no/such.jpg"},
     std::nullopt},
};

// The titles hold blanks, which googletest does not accept in test names, hence caseName.
INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return caseName(info.param.title); });

// A relative picture name is resolved against the current folder, so the test moves into the
// temporary one for the call. The kind after the comma must come through unchanged.
TEST(ReadCommandLineFile, PictureFileBecomesAnAbsolutePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QFileInfo picture(dir.filePath("page.png"));
    QImage page(40, 30, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(picture.filePath()));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const CommandLine line = readCommandLine({"ombralens", "--virtual-camera=page.png,still"});
    // The current folder belongs to the whole process; it is put back before the checks and before
    // the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_FALSE(line.exitCode);
    EXPECT_EQ(line.virtualCameras, picture.absoluteFilePath() + ",still");
}

// The real program where no display can be reached: Qt would abort at once
// if the application were created.
struct WithoutDisplayCase {
    const char* title;
    QString option;
    int exitCode;
    // Which stream must carry the text; the other one must stay empty.
    bool onStdout;
    QString text;
};

class WithoutDisplay : public ::testing::TestWithParam<WithoutDisplayCase> {};

TEST_P(WithoutDisplay, AnswersAndEnds) {
    const WithoutDisplayCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Replaces any platform set for the test run itself, such as offscreen, which needs no display
    // and would let the application start.
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess station;
    station.setProcessEnvironment(env);
    station.start(OMBRALENS_EXECUTABLE, {c.option});
    // Also false when the program could not be started, so the exit codes below are read only
    // after a real run.
    ASSERT_TRUE(station.waitForFinished(60000));
    // An abort inside Qt would show here as a crash exit.
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), c.exitCode);
    const QString out = QString::fromLocal8Bit(station.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(station.readAllStandardError());
    EXPECT_TRUE((c.onStdout ? out : err).contains(c.text))
        << out.toStdString() << err.toStdString();
    EXPECT_TRUE((c.onStdout ? err : out).isEmpty()) << out.toStdString() << err.toStdString();
}

// The unknown option's text spans the line break, so the usage must follow the error directly.
INSTANTIATE_TEST_SUITE_P(
    Options, WithoutDisplay,
    ::testing::Values(WithoutDisplayCase{"help", "--help", 0, true, "Usage: ombralens"},
                      WithoutDisplayCase{"version", "--version", 0, true, OMBRALENS_VERSION},
                      WithoutDisplayCase{"unknown option", "--bogus", 2, false,
                                         "Unknown option 'bogus'.\nUsage: ombralens"}),
    [](const auto& info) { return caseName(info.param.title); });

} // namespace

TEST(ReadCommandLineAutoShoot, OnlyWhenAsked) {
    EXPECT_TRUE(readCommandLine({"ombralens", "--auto-shoot"}).autoShoot);
    EXPECT_FALSE(readCommandLine({"ombralens", "--virtual-camera"}).autoShoot);
}
