// The documents folder, SET.ini, cfg.ini and the capture register, on real
// files under a temporary home folder.
#include "ini_files.h"
#include "settings/calibration_file.h"
#include "settings/capture_register.h"
#include "settings/folders.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// Points the XDG documents folder into a fresh temporary home.
class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against the
        // user's real home. TearDown still runs and puts the variables back.
        ASSERT_TRUE(m_home.isValid());
        setHome(m_home.path());
    }
    // The tests share one process, so the environment and the global path must not outlive a test.
    // The path would otherwise name a folder that m_home's destructor deletes.
    void TearDown() override {
        restore("HOME", m_oldHome);
        restore("XDG_CONFIG_HOME", m_oldConfig);
        g_strSetIniPath.clear();
    }

    // Both variables have to move together: XDG_CONFIG_HOME takes precedence over HOME when
    // user-dirs.dirs is looked up, so a value inherited from the session would lead out of the
    // temporary home.
    static void setHome(const QString& home) {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    }
    QString home() const { return m_home.path(); }
    QString documents() const { return m_home.path() + "/Documents"; }

    QTemporaryDir m_home;

private:
    // A variable that did not exist before is unset again rather than set to an empty value, since
    // programs can tell the two apart.
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // qgetenv gives an empty array both for an unset and for an empty variable, hence the separate
    // test for presence.
    static std::optional<QByteArray> current(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    // These initialisers run while the fixture is constructed, before SetUp calls setHome, so they
    // hold the values of the surrounding session.
    std::optional<QByteArray> m_oldHome = current("HOME");
    std::optional<QByteArray> m_oldConfig = current("XDG_CONFIG_HOME");
};

using Documents = TemporaryHome;

TEST_F(Documents, MissingFolderIsCreated) {
    // Without this precondition a folder left by something else would let the test pass though
    // nothing was created.
    ASSERT_FALSE(QFileInfo::exists(documents()));
    EXPECT_EQ(GetDocumentsDir(), documents());
    EXPECT_TRUE(QFileInfo(documents()).isDir());
}

TEST_F(Documents, FollowsTheUsersDirsFileAndCreatesParents) {
    ASSERT_TRUE(QDir(home()).mkpath(".config"));
    QFile dirs(home() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers/Scans\"\n");
    // The line may still sit in QFile's buffer; closing writes it out before GetDocumentsDir looks
    // for it.
    dirs.close();
    // Two levels are missing here, Papers and Scans, so making only the last one would fail. $HOME
    // in the file stands for the temporary home.
    EXPECT_EQ(GetDocumentsDir(), home() + "/Papers/Scans");
    EXPECT_TRUE(QFileInfo(home() + "/Papers/Scans").isDir());
}

TEST_F(Documents, UncreatableFolderGivesNothingAndNothingIsWritten) {
    // A home that is a file: not even root can make a folder inside it.
    IniFiles files;
    // HOME may be changed a second time within a test, because TearDown restores the values taken
    // at construction and not those set by SetUp.
    setHome(files.write("not-a-folder", "x"));
    EXPECT_EQ(GetDocumentsDir(), QString());

    // An empty documents folder joined with "/qorvex.ini" gives a path in the root folder, so that
    // is where a stray register would turn up. If such a file is there already, its presence
    // proves nothing and the check is left out.
    const bool registerExisted = QFile::exists("/qorvex.ini");
    AddToRegister("/srv/photos/20191121143059500.jpg");
    EmptyRegister();
    if (!registerExisted) {
        EXPECT_FALSE(QFile::exists("/qorvex.ini"));
        QFile::remove("/qorvex.ini"); // should the guard ever fail
    }
}

TEST(ModuleDir, IsTheExecutablesFolder) {
    int argc = 1;
    char name[] = "settings_files_test";
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it. The name is also the file looked for in the returned folder.
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    EXPECT_TRUE(QFileInfo(GetModuleDir() + "/settings_files_test").isExecutable());
}

TEST(Calibration, MissingKeysGiveTheDefault) {
    // The default 209 replaces only a key that is absent. A key that is present but holds no
    // number reads as 0: Y_DPI=abc gives 0, while a file without Y_DPI gives 209.
    const struct {
        const char* what;
        std::optional<QByteArray> file;
        int x, y;
    } cases[] = {
        {"only X_DPI", "[SET]\nX_DPI=300\n", 300, 209},
        {"no file", std::nullopt, 209, 209},
        {"lower case key, value no number", "[set]\nx_dpi=150\nY_DPI=abc\n", 150, 0},
        {"no section SET", "[OTHER]\nX_DPI=300\n", 209, 209},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the cfg.ini of one case from answering for the next.
        IniFiles folder;
        if (c.file)
            folder.write("cfg.ini", *c.file);
        const QString cfg = folder.path("cfg.ini");
        EXPECT_EQ(profile::readInt(cfg, "SET", "X_DPI", 209), c.x);
        EXPECT_EQ(profile::readInt(cfg, "SET", "Y_DPI", 209), c.y);
    }
}

// Beside the executable first, then the configuration folder; a folder
// without cfg.ini is passed over as a whole, not key by key.
TEST(Calibration, FirstFolderHoldingTheFileWins) {
    const struct {
        const char* what;
        bool beside, configured;
        int x;
    } cases[] = {
        {"beside the executable only", true, false, 300},
        {"configuration folder only", false, true, 150},
        {"both", true, true, 300},
        {"neither", false, false, 209},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFiles folder;
        // Both folders exist in every case, so what decides is whether cfg.ini is in them, not
        // whether the folder is there.
        QDir().mkpath(folder.path("bin"));
        QDir().mkpath(folder.path("etc"));
        if (c.beside)
            folder.write("bin/cfg.ini", "[SET]\nX_DPI=300\n");
        if (c.configured)
            folder.write("etc/cfg.ini", "[SET]\nX_DPI=150\nY_DPI=160\n");
        // The order of the list is the order of precedence. With both files present bin wins, and
        // its missing Y_DPI reads as 209 although etc has 160.
        const QString cfg = CalibrationFileIn({folder.path("bin"), folder.path("etc")});
        EXPECT_EQ(profile::readInt(cfg, "SET", "X_DPI", 209), c.x);
        EXPECT_EQ(profile::readInt(cfg, "SET", "Y_DPI", 209),
                  c.configured && !c.beside ? 160 : 209);
    }
}

class SetIni : public TemporaryHome {
protected:
    // The base must run first, since GetDocumentsDir depends on the HOME it sets. That call also
    // creates the folder, so replace can write there, but SET.ini itself does not exist yet.
    void SetUp() override {
        TemporaryHome::SetUp();
        g_strSetIniPath = GetDocumentsDir() + "/SET.ini";
    }
    QByteArray content() const { return IniFiles::read(g_strSetIniPath); }
    // The plain rename function is used because QFile::rename refuses to overwrite an existing
    // file. The path then names a new file, so a reader that kept the old one open would go on
    // seeing the old bytes.
    void replace(const QByteArray& bytes) const {
        // As a calling program might: write elsewhere, rename over.
        const QString temporary = g_strSetIniPath + ".new";
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary), QFile::encodeName(g_strSetIniPath)), 0);
    }
};

TEST_F(SetIni, FirstRunWritesDefaultsInOrder) {
    EXPECT_EQ(ReadSetting("DPI"), "NULL");
    // Only the first element names std::pair; the braces after it take their type from it. The
    // order of this list is the order of lines expected in the file.
    for (const auto& [key, value] : {std::pair{"DPI", "200"},
                                     {"CutType", "0"},
                                     {"DelEdge", "0"},
                                     {"DelBgCol", "0"},
                                     {"JoinIMG", "0"},
                                     {"Quality", "40"},
                                     {"PHOTO", "0"}})
        WriteSetting(key, value);
    EXPECT_EQ(content(), "[SET]\nDPI=200\nCutType=0\nDelEdge=0\nDelBgCol=0\nJoinIMG=0\n"
                         "Quality=40\nPHOTO=0\n");
    EXPECT_EQ(ReadSetting("Quality"), "40");
}

TEST_F(SetIni, KeysAreFoundWhateverTheirCase) {
    replace("[Set]\ndpi=300\nPHOTO=0\n");
    EXPECT_EQ(ReadSetting("DPI"), "300");
    // The line found is changed in place and keeps its own spelling: dpi=300 becomes dpi=250, and
    // no second DPI line appears.
    WriteSetting("DPI", "250");
    EXPECT_EQ(content(), "[Set]\ndpi=250\nPHOTO=0\n");
}

TEST_F(SetIni, ValueNullReadsAsMissing) {
    // The quoted form counts as well, because the quotes are taken off before the value is seen.
    replace("[SET]\nPHOTO=NULL\nDPI=\"NULL\"\n");
    EXPECT_EQ(ReadSetting("PHOTO"), "NULL");
    EXPECT_EQ(ReadSetting("DPI"), "NULL");
}

TEST_F(SetIni, FileWithoutSectionSetHasEveryKeyMissing) {
    replace("[CALLER]\nDPI=600\n");
    EXPECT_EQ(ReadSetting("DPI"), "NULL");
    // DPI under CALLER is neither read nor changed; the missing section is added at the end of the
    // file.
    WriteSetting("DPI", "200");
    EXPECT_EQ(content(), "[CALLER]\nDPI=600\n[SET]\nDPI=200\n");
}

TEST_F(SetIni, EachReadSeesTheCallersLatestChange) {
    replace("[SET]\nPHOTO=0\n");
    EXPECT_EQ(ReadSetting("PHOTO"), "0");
    replace("[SET]\nPHOTO=1\n");
    EXPECT_EQ(ReadSetting("PHOTO"), "1");
    replace("[SET]\nDPI=200\n");
    EXPECT_EQ(ReadSetting("PHOTO"), "NULL");
    // The write has to start from the file as it is now. Working from remembered content would
    // lose DPI=200 or bring back an older PHOTO.
    WriteSetting("PHOTO", "0");
    EXPECT_EQ(content(), "[SET]\nDPI=200\nPHOTO=0\n");
}

TEST_F(SetIni, ATriggerCannotBeInjected) {
    replace("[SET]\nDPI=200\nPHOTO=0\n");
    // Written as it stands, this value would add a line PHOTO=1. The whole write is refused, so
    // DPI stays 200 and does not become 300.
    WriteSetting("DPI", "300\nPHOTO=1");
    EXPECT_EQ(content(), "[SET]\nDPI=200\nPHOTO=0\n");
}

class Register : public TemporaryHome {
protected:
    QString registerFile() const { return documents() + "/qorvex.ini"; }
    QByteArray content() const { return IniFiles::read(registerFile()); }
};

TEST_F(Register, EntriesInOrderOfAdding) {
    AddToRegister("/home/u/Documents/Image/20191121143059500.jpg");
    AddToRegister("/home/u/Documents/Image/20191121143101020ok.jpg");
    EXPECT_EQ(content(),
              "[QORVEX]\n"
              "20191121143059500.jpg=/home/u/Documents/Image/20191121143059500.jpg\n"
              "20191121143101020ok.jpg=/home/u/Documents/Image/20191121143101020ok.jpg\n");
    // Entries are found by the name after the last slash alone, so a path in another folder still
    // removes the entry of that name.
    RemoveFromRegister("/elsewhere/20191121143059500.jpg");
    RemoveFromRegister("/home/u/Documents/Image/never-added.jpg");
    EXPECT_EQ(content(),
              "[QORVEX]\n"
              "20191121143101020ok.jpg=/home/u/Documents/Image/20191121143101020ok.jpg\n");
}

TEST_F(Register, SameNameTwiceKeepsOneEntryWithTheLaterPath) {
    AddToRegister("/a/Image/1.jpg");
    AddToRegister("/a/Image/2.jpg");
    AddToRegister("/b/Image/1.jpg");
    // The second 1.jpg replaces the path in the existing line, so the entry keeps its first place
    // ahead of 2.jpg.
    EXPECT_EQ(content(), "[QORVEX]\n1.jpg=/b/Image/1.jpg\n2.jpg=/a/Image/2.jpg\n");
}

TEST_F(Register, KeyIsTheTextAfterTheLastSlash) {
    // A slash counts only if something stands before it: "/photo.jpg" has its only slash at
    // position 0 and is not registered, while "a/b.jpg" gives b.jpg. Backslashes do not count, a
    // trailing slash gives an empty key, and a path with a line break is refused.
    const struct {
        const char* path;
        std::optional<QByteArray> file; // nullopt: nothing written
    } cases[] = {
        {"/photo.jpg", std::nullopt},
        {"photo.jpg", std::nullopt},
        {"C:\\Docs\\Image\\photo.jpg", std::nullopt},
        {"", std::nullopt},
        {"/docs/Image/", "[QORVEX]\n=/docs/Image/\n"},
        {"a/b.jpg", "[QORVEX]\nb.jpg=a/b.jpg\n"},
        {"/docs/Image/a\nPHOTO=1.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The file of the previous case has to go, or the check for existence would see it instead
        // of what this call did.
        QFile::remove(registerFile());
        AddToRegister(c.path);
        EXPECT_EQ(QFile::exists(registerFile()), c.file.has_value());
        if (!c.file)
            continue;
        EXPECT_EQ(content(), *c.file);
        RemoveFromRegister(c.path);
        // Removing the last entry leaves the section header in place, unlike EmptyRegister, which
        // takes the header away too.
        EXPECT_EQ(content(), "[QORVEX]\n");
    }
}

TEST_F(Register, OnlySectionQorvexIsEmptiedAndEdited) {
    // Nothing has called GetDocumentsDir in this test yet, so the folder must be made by hand.
    ASSERT_TRUE(QDir().mkpath(documents()));
    QFile file(registerFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[CALLER]\nk=v\n[QORVEX]\nold.jpg=/x/old.jpg\n[MORE]\nm=1\n");
    file.close();

    EmptyRegister();
    EXPECT_EQ(content(), "[CALLER]\nk=v\n[MORE]\nm=1\n");
    AddToRegister("/x/new.jpg");
    // The key k also exists under CALLER, so adding and removing it here shows that the edits stay
    // within QORVEX.
    AddToRegister("/x/k");
    EXPECT_EQ(content(), "[CALLER]\nk=v\n[MORE]\nm=1\n[QORVEX]\nnew.jpg=/x/new.jpg\nk=/x/k\n");
    RemoveFromRegister("/x/k");
    EXPECT_EQ(content(), "[CALLER]\nk=v\n[MORE]\nm=1\n[QORVEX]\nnew.jpg=/x/new.jpg\n");
}

// What a caller reads back: the paths of QORVEX only, in file order, whole
// however long, a line without '=' passed over.
TEST_F(Register, ListsThePathsOfItsSectionOnly) {
    EXPECT_TRUE(RegisteredPhotos().isEmpty());
    // This makes 3 + 300 + 6 = 309 characters, to show that a long value is not cut.
    const QString longPath = "/x/" + QString(300, u'd') + "/p.jpg";
    ASSERT_TRUE(QDir().mkpath(documents()));
    QFile file(registerFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The section name in lower case, the blanks around '=' and the quoted path with a space are
    // each read in the usual ini manner.
    file.write("[CALLER]\nk=/not/this.jpg\n[qorvex]\nb.jpg = /x/b.jpg\nstray line\n"
               "a.jpg=\"/x/a b.jpg\"\n");
    file.close();
    AddToRegister(longPath);
    EXPECT_EQ(RegisteredPhotos(), (QStringList{"/x/b.jpg", "/x/a b.jpg", longPath}));
}

TEST_F(Register, EmptyingWithoutAFileCreatesNone) {
    EmptyRegister();
    EXPECT_FALSE(QFile::exists(registerFile()));
}

} // namespace
