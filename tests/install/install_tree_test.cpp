// `cmake --install` into a temporary prefix, then the installed tree as the
// desktop, another program and a packager meet it.
#include "support/case_name.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The desktop entry, the metainfo file and the icons all carry this id as their base name.
const QString kAppId = "org.ombralens.Ombralens";

// An exit code of -1 stands for a program that did not start, ran out of time or crashed.
// Comparing exitCode with 0 thus covers those cases too, and err says what happened.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end and collects both output streams. Arguments go over as a list with no
// shell between, so spaces and characters such as '$' need no quoting. The limit is 300000 ms,
// five minutes, as installing and packaging can take long.
Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome result;
    // waitForFinished() fails for a program that never started as well as for a timeout; a crash
    // does finish and needs the second test. On return the QProcess is destroyed, which kills a
    // child that is still running.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = program + " did not run: " + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Neither a library path nor a display: what a freshly installed station meets.
QProcessEnvironment bareEnvironment() {
    // Starts from the real environment, so PATH and HOME stay usable. QT_QPA_PLATFORM goes as
    // well, since a test run often sets it to get by without a display and would hide a program
    // that needs one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LD_LIBRARY_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    return environment;
}

// Installation runs once for the suite and the tests share the resulting tree through the static
// members. They may add files, as the compiled library user does, but must not change installed
// ones, because the other tests read them in any order.
class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = std::make_unique<QTemporaryDir>();
        const Outcome install =
            run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", s_prefix->path()});
        // The result is kept here and asserted in SetUp(), so a failed install makes each test
        // fail with the install log instead of with puzzling missing files.
        s_installed = install.exitCode == 0;
        s_installLog = install.out + install.err;
    }
    // Destroying the QTemporaryDir removes the tree, here at the end of the suite and not as late
    // as static destruction.
    static void TearDownTestSuite() { s_prefix.reset(); }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog.toStdString(); }

    static QString path(const QString& relative) { return s_prefix->filePath(relative); }
    static QString libdir() { return path(INSTALL_LIBDIR); }
    // If readelf is missing or cannot read the file, the text is empty and the contains() checks
    // fail.
    static QString dynamicSection(const QString& file) {
        return run("readelf", {"--dynamic", file}).out;
    }

    static inline std::unique_ptr<QTemporaryDir> s_prefix;
    static inline bool s_installed = false;
    static inline QString s_installLog;
};

TEST_F(InstallTree, PutsEveryFileWhereTheDesktopLooks) {
    QStringList expected = {"bin/ombralens",
                            "bin/ombralens-shoot",
                            "include/pixolancer.h",
                            INSTALL_LIBDIR "/libpixolancer.so",
                            INSTALL_LIBDIR "/libpixolancer.so.1",
                            INSTALL_LIBDIR "/pkgconfig/pixolancer.pc",
                            "share/applications/" + kAppId + ".desktop",
                            "share/metainfo/" + kAppId + ".metainfo.xml",
                            "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
                            "share/man/man1/ombralens.1.gz",
                            "share/man/man1/ombralens-shoot.1.gz"};
    // The first arg() fills both places marked %1 and the second fills %2, so 16 gives
    // share/icons/hicolor/16x16/apps/ followed by the id and .png.
    for (int size : {16, 24, 32, 48, 256})
        expected << QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
    // QFileInfo::exists() follows symbolic links, so a library link that points nowhere counts as
    // missing.
    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo::exists(path(file))) << file.toStdString();
    for (const QString& program : {"bin/ombralens", "bin/ombralens-shoot"})
        EXPECT_TRUE(QFileInfo(path(program)).isExecutable()) << program.toStdString();
}

TEST_F(InstallTree, IconsHaveTheSizesTheirFoldersName) {
    for (int size : {16, 24, 32, 48, 256}) {
        const QString icon = QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
        // QImageReader::size() takes the size from the image's header without decoding it. An
        // unreadable file gives an invalid size, which equals none of those asked for.
        EXPECT_EQ(QImageReader(path(icon)).size(), QSize(size, size)) << icon.toStdString();
    }
}

TEST_F(InstallTree, LibraryIsVersionedAndTheStationFindsItFromItsOwnPlace) {
    // The linker copies the soname, not the file name, into each program that uses the library.
    // Programs therefore ask for libpixolancer.so.1 at run time, while the name without a number
    // serves building.
    EXPECT_TRUE(dynamicSection(libdir() + "/libpixolancer.so")
                    .contains("Library soname: [libpixolancer.so.1]"));
    // Canonical paths have their symbolic links resolved, so equality means both names lead to one
    // file and not to two copies.
    EXPECT_EQ(QFileInfo(libdir() + "/libpixolancer.so").canonicalFilePath(),
              QFileInfo(libdir() + "/libpixolancer.so.1").canonicalFilePath());
    const QString station = dynamicSection(path("bin/ombralens"));
    EXPECT_TRUE(station.contains("Shared library: [libpixolancer.so.1]")) << station.toStdString();
    // The loader replaces $ORIGIN with the folder the program lies in. From bin it goes up one
    // level and into the library folder, which works under this temporary prefix just as under
    // /usr.
    EXPECT_TRUE(station.contains("runpath: [$ORIGIN/../" INSTALL_LIBDIR "]"))
        << station.toStdString();
}

TEST_F(InstallTree, InstalledProgramsRunWithoutLibraryPathOrDisplay) {
    for (const QString program : {"ombralens", "ombralens-shoot"}) {
        // The environment has no display, so the graphical program too must answer --version
        // before it needs one. A library that cannot be found would also show here, as a non-zero
        // exit code.
        const Outcome version = run(path("bin/" + program), {"--version"}, bareEnvironment());
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, program + " " PROJECT_VERSION "\n");
    }
}

TEST_F(InstallTree, DesktopFilesValidate) {
    const Outcome desktop =
        run("desktop-file-validate", {path("share/applications/" + kAppId + ".desktop")});
    EXPECT_EQ(desktop.exitCode, 0);
    // The validator can print hints and warnings and still exit with 0, so silence is demanded as
    // well.
    EXPECT_EQ(desktop.out + desktop.err, "");
    // --no-net keeps the result independent of a connection, and --no-color keeps escape codes out
    // of the text searched below.
    const Outcome appstream =
        run("appstreamcli", {"validate", "--no-net", "--no-color",
                             path("share/metainfo/" + kAppId + ".metainfo.xml")});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString();
    EXPECT_TRUE(appstream.out.contains("Validation was successful")) << appstream.out.toStdString();
    // With the multiline option '^' matches at the start of each line, so one line beginning with
    // E:, W: or I: is enough to fail.
    EXPECT_FALSE(QRegularExpression("^[EWI]:", QRegularExpression::MultilineOption)
                     .match(appstream.out)
                     .hasMatch())
        << appstream.out.toStdString();
}

// Each manual page renders without a warning and describes every option
// its program's --help lists.
TEST_F(InstallTree, ManualPagesCoverEveryOption) {
    QProcessEnvironment environment = bareEnvironment();
    // Fixes the page width, so the rendering does not depend on the terminal the tests run in.
    environment.insert("MANWIDTH", "80");
    environment.insert("LC_ALL", "C.UTF-8");
    for (const QString program : {"ombralens", "ombralens-shoot"}) {
        SCOPED_TRACE(program.toStdString());
        const Outcome page = run(
            "man", {"--warnings", "-l", path("share/man/man1/" + program + ".1.gz")}, environment);
        EXPECT_EQ(page.exitCode, 0);
        EXPECT_EQ(page.err, "");
        const QString help = run(path("bin/" + program), {"--help"}, bareEnvironment()).out;
        // man prints bold as a letter, a backspace and the letter again. Deleting each character
        // with the backspace after it turns "-\b--\b-v\bv" into "--v". In this C++ literal \b is
        // the backspace character itself, not the regular expression's word boundary.
        const QString text = QString(page.out).remove(QRegularExpression(".\b"));
        QRegularExpressionMatchIterator options = QRegularExpression("--[a-z-]+").globalMatch(help);
        // Help without a single option would let the loop below pass without checking anything.
        ASSERT_TRUE(options.hasNext()) << help.toStdString();
        while (options.hasNext()) {
            const QString option = options.next().captured();
            EXPECT_TRUE(text.contains(option)) << option.toStdString();
        }
    }
}

// A library built with sanitizers wants its user built with them too.
static QStringList sanitizerFlags() {
    // Skipping empty parts makes a build without sanitizers add nothing, where an empty string
    // would reach the compiler as a file name.
    return QString(LINK_SANITIZERS).split(u' ', Qt::SkipEmptyParts);
}

// Another program builds against the installed header and library through
// pkg-config and reaches the cameras through the C interface.
TEST_F(InstallTree, OtherProgramsUseTheLibraryThroughPkgConfig) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PKG_CONFIG_PATH", libdir() + "/pkgconfig");
    // The .pc file states the prefix chosen when the build was configured. Overriding it makes the
    // flags point into the temporary tree.
    const Outcome flags =
        run("pkg-config",
            {"--define-variable=prefix=" + s_prefix->path(), "--cflags", "--libs", "pixolancer"},
            environment);
    ASSERT_EQ(flags.exitCode, 0) << flags.err.toStdString();
    const QString user = path("library_user");
    // The source precedes the library flags because the linker resolves symbols from left to
    // right. Splitting at white space also drops the newline that ends pkg-config's output.
    const Outcome compile =
        run("cc", QStringList{LIBRARY_USER_SOURCE, "-o", user} + sanitizerFlags() +
                      flags.out.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts));
    ASSERT_EQ(compile.exitCode, 0) << compile.err.toStdString();
    // The compiled user has no run path of its own, so the loader is told where the library is.
    environment.insert("LD_LIBRARY_PATH", libdir());
    // Puts a virtual camera in place of hardware, so the expected line does not depend on what is
    // plugged in.
    environment.insert("PIXOLANCER_VIRTUAL_CAMERAS", "preview");
    const Outcome used = run(user, {}, environment);
    EXPECT_EQ(used.exitCode, 0) << used.err.toStdString();
    EXPECT_EQ(used.out, "1 Virtual document camera\n");
}

// The package built from this tree: its files and what it depends on.
TEST(DebianPackage, HoldsTheStationAndNamesItsDependencies) {
    QTemporaryDir out;
    // -B sends the package to the temporary folder. cpack works from the build tree, so this test
    // does not need the InstallTree fixture.
    const Outcome cpack =
        run(CPACK_COMMAND, {"--config", BUILD_DIR "/CPackConfig.cmake", "-B", out.path()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QStringList packages = QDir(out.path()).entryList({"ombralens_*.deb"}, QDir::Files);
    // Comparing the whole list demands exactly one package, with the project's version and the
    // architecture in its name.
    ASSERT_EQ(packages, QStringList{"ombralens_" PROJECT_VERSION "_amd64.deb"});
    const QString deb = out.filePath(packages[0]);

    const QString depends = run("dpkg-deb", {"--field", deb, "Depends"}).out;
    for (const char* dependency : {"qt6-qpa-plugins", "libqt6widgets6", "libqt6network6",
                                   "libjpeg62-turbo", "libopencv-imgproc406"})
        EXPECT_TRUE(depends.contains(dependency)) << dependency << " in " << depends.toStdString();
    // The package ships the library itself, so a dependency on it would ask for a package that
    // does not exist separately.
    EXPECT_FALSE(depends.contains("pixolancer")) << depends.toStdString();

    const QString files = run("dpkg-deb", {"--contents", deb}).out;
    // The listing shows a symbolic link as its name, an arrow and its target; the entry ending in
    // "->" thus checks that the versioned name is a link.
    for (const QString file :
         {"/usr/bin/ombralens", "/usr/bin/ombralens-shoot", "/libpixolancer.so.1 ->",
          "/usr/include/pixolancer.h", "/usr/share/applications/org.ombralens.Ombralens.desktop"})
        EXPECT_TRUE(files.contains(file)) << file.toStdString();
    // The library's users get a dependency on this package, and ldconfig runs.
    EXPECT_TRUE(
        run("dpkg-deb", {"--info", deb, "shlibs"}).out.startsWith("libpixolancer 1 ombralens"));
}

} // namespace
