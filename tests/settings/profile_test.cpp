// The ini engine on real files: what a read finds, what a write leaves in the
// file, what it refuses, and what it survives.
#include "ini_files.h"
#include "settings/profile.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

// Differs from every value the tests store, so getting it back means the read found nothing. An
// empty value that was found gives "" instead, and the two must not be mixed up.
const QString kDefault = QStringLiteral("<default>");

struct ReadCase {
    const char* what;
    QByteArray file;
    const char* section;
    const char* key;
    std::optional<QString> expected; // nullopt: the caller's default
};

// Each row is one small file and one lookup. Three outcomes are kept apart: a value, an empty
// value ("DPI=" gives ""), and no value ("DPI" alone, or no such key in the first matching
// section), which gives the default. Names match without regard to case, also outside ASCII, and
// the first match decides even when a later line would have a value.
TEST(ProfileRead, FindsValuesAsWindowsDoes) {
    const QString long300(300, u'v');
    // é is one character but two bytes in UTF-8, so 300 of them make 600 bytes. A cut at 259 bytes
    // would leave 129 letters and half of another; the expected result is 259 whole letters.
    const QString accented300(300, QChar(0xE9));
    const ReadCase cases[] = {
        {"plain", "[SET]\nDPI=300\n", "SET", "DPI", "300"},
        {"section ignores case", "[set]\nDPI=300\n", "SET", "DPI", "300"},
        {"key ignores case", "[SET]\ndpi=300\n", "SET", "DPI", "300"},
        {"non-ASCII names ignore case", "[Réglages]\nÉté=1\n", "RÉGLAGES", "été", "1"},
        {"blanks around names and value", "  [ SET ]  \n\t DPI \t=  300 \t\n", "SET", "DPI", "300"},
        {"double quotes go", "[SET]\nDPI=\"300\"\n", "SET", "DPI", "300"},
        {"single quotes go", "[SET]\nDPI=' a b '\n", "SET", "DPI", " a b "},
        {"quotes must match", "[SET]\nDPI=\"300'\n", "SET", "DPI", "\"300'"},
        {"a lone quote stays", "[SET]\nDPI=\"\n", "SET", "DPI", "\""},
        {"first key wins", "[SET]\nDPI=1\nDPI=2\n", "SET", "DPI", "1"},
        {"first section wins", "[SET]\nDPI=1\n[set]\nDPI=2\n", "SET", "DPI", "1"},
        {"only the first section counts", "[SET]\nA=1\n[SET]\nDPI=2\n", "SET", "DPI", std::nullopt},
        {"line without '=' is a key without value", "[SET]\nDPI\n", "SET", "DPI", std::nullopt},
        {"a key without value still wins", "[SET]\nDPI\nDPI=5\n", "SET", "DPI", std::nullopt},
        {"empty value", "[SET]\nDPI=\n", "SET", "DPI", ""},
        {"no comments after a value", "[SET]\nDPI=5 ; note\n", "SET", "DPI", "5 ; note"},
        {"'=' inside the value", "[SET]\nK=a=b\n", "SET", "K", "a=b"},
        {"comment line is no key", "[SET]\n;DPI=5\n", "SET", "DPI", std::nullopt},
        {"key before any section", "DPI=5\n[SET]\n", "SET", "DPI", std::nullopt},
        {"key of another section", "[SET]\n[X]\nDPI=5\n", "SET", "DPI", std::nullopt},
        {"missing section", "[X]\nDPI=5\n", "SET", "DPI", std::nullopt},
        {"text after ']' is ignored", "[SET] junk\nDPI=5\n", "SET", "DPI", "5"},
        {"header without ']' opens no section", "[A]\n[SET\nDPI=5\n", "SET", "DPI", std::nullopt},
        {"CRLF line ends", "[SET]\r\nDPI=5\r\n", "SET", "DPI", "5"},
        {"byte-order mark", "\xEF\xBB\xBF[SET]\nDPI=5\n", "SET", "DPI", "5"},
        {"last line without line end", "[SET]\nDPI=5", "SET", "DPI", "5"},
        {"cut to 259 characters", "[SET]\nK=" + long300.toUtf8() + "\n", "SET", "K",
         long300.left(259)},
        {"cut counts characters, not bytes", "[SET]\nK=" + accented300.toUtf8() + "\n", "SET", "K",
         accented300.left(259)},
    };
    IniFiles files;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used for every row: the write truncates, so nothing of the previous row
        // remains. It also means that a value remembered from an earlier read of this path would
        // fail the next row.
        const QString path = files.write("case.ini", c.file);
        EXPECT_EQ(profile::readString(path, c.section, c.key, kDefault),
                  c.expected.value_or(kDefault));
    }
}

TEST(ProfileRead, MissingFileOrFolderGivesTheDefault) {
    IniFiles files;
    EXPECT_EQ(profile::readString(files.path("none.ini"), "SET", "DPI", kDefault), kDefault);
    EXPECT_EQ(profile::readString(files.path("no/such/dir/x.ini"), "SET", "DPI", kDefault),
              kDefault);
    // The integer read hands back the caller's number unchanged when there is no file, rather than
    // the 0 it gives for text that isn't a number.
    EXPECT_EQ(profile::readInt(files.path("none.ini"), "SET", "X_DPI", 209), 209);
    // A folder where the file should be reads as missing too.
    EXPECT_EQ(profile::readString(files.path(""), "SET", "DPI", kDefault), kDefault);
}

// An optional sign and the digits after it count, and reading stops at the first other character:
// "12abc" gives 12, "0x10" gives 0 because it stops at the x, and "abc" gives 0. Quotes are taken
// off first, so "\"42\"" gives 42. Numbers beyond the range of int stop at INT_MAX or INT_MIN
// instead of wrapping round.
TEST(ProfileRead, IntegersAreLeadingDecimals) {
    const struct {
        const char* line;
        int expected;
    } cases[] = {
        {"N=300", 300},
        {"N=  -12", -12},
        {"N=+7", 7},
        {"N=12abc", 12},
        {"N=abc", 0},
        {"N=", 0},
        {"N=0x10", 0},
        {"N=\"42\"", 42},
        {"N=99999999999", INT_MAX},
        {"N=-99999999999", INT_MIN},
        {"N", 209},
        {"n=5", 5},
        {"other=5", 209},
    };
    IniFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QString path = files.write("cfg.ini", QByteArray("[SET]\n") + c.line + "\n");
        // 209 is expected just where the key is missing or has no '='. "N=" does have a value, an
        // empty one, and therefore gives 0 and not the default.
        EXPECT_EQ(profile::readInt(path, "SET", "N", 209), c.expected);
    }
}

using Edit = std::function<bool(const QString& path)>;

// Packs the arguments into a call that still needs the path, so that a table row can hold its edit
// before its folder exists. The lambda copies the pointers, not the text, so the arguments must
// outlive it; string literals do.
Edit setKey(const char* section, const char* key, const char* value) {
    return [=](const QString& path) { return profile::writeString(path, section, key, value); };
}

Edit dropKey(const char* section, const char* key) {
    return [=](const QString& path) { return profile::deleteKey(path, section, key); };
}

// Like the other two makers, it passes on the engine's own result, which tells a test whether the
// edit was accepted.
Edit dropSection(const char* section) {
    return [=](const QString& path) { return profile::deleteSection(path, section); };
}

// One edit with the whole file before and after it. No value in "after" means that no file may
// exist afterwards, which is not the same as an empty file.
struct EditCase {
    const char* what;
    std::optional<QByteArray> before; // nullopt: no file
    Edit edit;
    std::optional<QByteArray> after;
};

// Files are compared byte for byte, so any change beside the edit fails. A new key goes after the
// section's last entry, ahead of the blank line and the comment that lead to the next header.
// Replacing touches the first of several equal keys, while deleting removes all of them. Deleting
// a section takes its header and entries, even one without '=', but leaves its comments. A line
// such as "[broken" ends no section, so the key after it still belongs to the section above.
TEST(ProfileWrite, EditsOnlyWhatItMust) {
    const EditCase cases[] = {
        {"new file", std::nullopt, setKey("SET", "DPI", "200"), "[SET]\nDPI=200\n"},
        {"replaced in place, spelling kept", "[SET]\ndpi=100\nQuality=40\n",
         setKey("SET", "DPI", "300"), "[SET]\ndpi=300\nQuality=40\n"},
        {"replaced in a section spelled otherwise", "[A]\nk=1\n[set]\nDPI=1\n",
         setKey("SET", "DPI", "2"), "[A]\nk=1\n[set]\nDPI=2\n"},
        {"indentation kept, blanks around '=' dropped", "[SET]\n  DPI  =  1  \n",
         setKey("SET", "DPI", "2"), "[SET]\n  DPI=2\n"},
        {"key without value gets one", "[SET]\nDPI\nX=1\n", setKey("SET", "DPI", "2"),
         "[SET]\nDPI=2\nX=1\n"},
        {"first of two keys replaced", "[SET]\nA=1\nA=2\n", setKey("SET", "A", "9"),
         "[SET]\nA=9\nA=2\n"},
        {"new key after the section's last entry", "[SET]\nA=1\n\n; about X\n[X]\nk=v\n",
         setKey("SET", "B", "2"), "[SET]\nA=1\nB=2\n\n; about X\n[X]\nk=v\n"},
        {"new key in an empty section", "[SET]\n[X]\n", setKey("SET", "A", "1"),
         "[SET]\nA=1\n[X]\n"},
        {"new key after a last line without line end", "[SET]\nA=1", setKey("SET", "B", "2"),
         "[SET]\nA=1\nB=2\n"},
        {"new section at the end", "[X]\nk=v\n", setKey("SET", "A", "1"), "[X]\nk=v\n[SET]\nA=1\n"},
        {"new section after a last line without line end", "[X]\nk=v", setKey("SET", "A", "1"),
         "[X]\nk=v\n[SET]\nA=1\n"},
        {"caller's blanks around names ignored", "[SET]\nDPI=1\n", setKey(" SET ", " DPI ", "2"),
         "[SET]\nDPI=2\n"},
        {"comments and unknown lines kept", "; top\n[SET]\n\x01\xFF junk\n[broken\nA=1\n#x\n",
         setKey("SET", "A", "2"), "; top\n[SET]\n\x01\xFF junk\n[broken\nA=2\n#x\n"},
        {"key deleted", "[SET]\nA=1\nB=2\n", dropKey("SET", "a"), "[SET]\nB=2\n"},
        {"every copy of the key deleted", "[SET]\nA=1\nB=2\nA\n", dropKey("SET", "A"),
         "[SET]\nB=2\n"},
        {"same key of another section kept", "[X]\nA=0\n[SET]\nA=1\n", dropKey("SET", "A"),
         "[X]\nA=0\n[SET]\n"},
        {"deleting a missing key changes nothing", "[SET]\nB=2", dropKey("SET", "A"), "[SET]\nB=2"},
        {"deleting from no file creates none", std::nullopt, dropKey("SET", "A"), std::nullopt},
        {"section deleted, others and comments kept",
         "[A]\nk=1\n[QORVEX]\nx=1\n; note\ny\n[B]\nk=2\n", dropSection("qorvex"),
         "[A]\nk=1\n; note\n[B]\nk=2\n"},
        {"every section of that name deleted", "[Q]\na=1\n[B]\nb=1\n[q]\nc=1", dropSection("Q"),
         "[B]\nb=1\n"},
        {"deleting a section of no file creates none", std::nullopt, dropSection("Q"),
         std::nullopt},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, since the rows without a file before the edit would otherwise
        // find the edit.ini of the row before them.
        IniFiles files;
        const QString path = files.path("edit.ini");
        if (c.before)
            files.write("edit.ini", *c.before);
        // Deleting what isn't there counts as success too, whether the key, the section or the
        // whole file is missing.
        EXPECT_TRUE(c.edit(path));
        EXPECT_EQ(QFile::exists(path), c.after.has_value());
        if (c.after)
            EXPECT_EQ(IniFiles::read(path), *c.after);
    }
}

// The first write creates the file and the later ones replace the same key, so each value must
// also fully displace the one before it. "; not a comment" survives because a semicolon starts a
// comment only at the start of a line, and the empty string must come back as itself and not as
// the default.
TEST(ProfileWrite, WrittenValuesReadBack) {
    IniFiles files;
    const QString path = files.path("SET.ini");
    const QString values[] = {"200", "",    "C:/Docs/Image/x.jpg", "a=b", "; not a comment",
                              "été", "NULL"};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(profile::writeString(path, "SET", "K", value));
        EXPECT_EQ(profile::readString(path, "SET", "K", kDefault), value);
    }
    // An empty key name is accepted and can be looked up again, next to the ordinary key already
    // in the section.
    ASSERT_TRUE(profile::writeString(path, "SET", "", "empty key"));
    EXPECT_EQ(profile::readString(path, "SET", "", kDefault), "empty key");
}

// The sample has a byte-order mark, CRLF line ends, an unreadable line and a last line without a
// line end. Added lines must use CRLF as the file does. A new section first ends the open "k=v"
// line, while an edit elsewhere leaves that line open. The unreadable line counts as an entry, so
// the new key lands after it and before the blank line.
TEST(ProfileWrite, KeepsLineEndsAndByteOrderMark) {
    const QByteArray before =
        "\xEF\xBB\xBF; head\r\n[SET]\r\nDPI=100\r\n\x01junk\r\n\r\n[X]\r\nk=v";
    const struct {
        const char* what;
        Edit edit;
        QByteArray after;
    } cases[] = {
        {"replace", setKey("SET", "DPI", "300"),
         "\xEF\xBB\xBF; head\r\n[SET]\r\nDPI=300\r\n\x01junk\r\n\r\n[X]\r\nk=v"},
        {"new key", setKey("SET", "Q", "40"),
         "\xEF\xBB\xBF; head\r\n[SET]\r\nDPI=100\r\n\x01junk\r\nQ=40\r\n\r\n[X]\r\nk=v"},
        {"new section", setKey("N", "a", "1"),
         "\xEF\xBB\xBF; head\r\n[SET]\r\nDPI=100\r\n\x01junk\r\n\r\n[X]\r\nk=v\r\n[N]\r\na=1\r\n"},
        {"delete key", dropKey("SET", "DPI"),
         "\xEF\xBB\xBF; head\r\n[SET]\r\n\x01junk\r\n\r\n[X]\r\nk=v"},
        {"delete section", dropSection("X"),
         "\xEF\xBB\xBF; head\r\n[SET]\r\nDPI=100\r\n\x01junk\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFiles files;
        const QString path = files.write("crlf.ini", before);
        ASSERT_TRUE(c.edit(path));
        EXPECT_EQ(IniFiles::read(path), c.after);
    }
}

// Names and values are written into lines as they are, so some would be read back as something
// else. Key "A=B" with value "1" would give the line "A=B=1", which reads as key "A" with value
// "B=1". A key "[X]" would look like a header and ";A" like a comment, and a line break would
// start a line of its own.
TEST(ProfileWrite, RefusesWhatWouldNotReadBackAsItself) {
    const struct {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"line break in value", "SET", "PHOTO", "0\nPHOTO=1"},
        {"section injected by value", "SET", "DPI", "1\r\n[X]\r\nk=v"},
        {"carriage return in value", "SET", "DPI", "1\r2"},
        {"line break in key", "SET", "A\nPHOTO", "1"},
        {"line break in section", "SET]\n[X", "A", "1"},
        {"'=' in key", "SET", "PHOTO=1\nX", "1"},
        {"'=' in key alone", "SET", "A=B", "1"},
        {"key that is a section header", "SET", "[X]", "1"},
        {"key that is a comment", "SET", ";A", "1"},
    };
    const QByteArray before = "[SET]\nPHOTO=0\nDPI=200\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFiles files;
        const QString path = files.write("SET.ini", before);
        EXPECT_FALSE(profile::writeString(path, c.section, c.key, c.value));
        EXPECT_EQ(IniFiles::read(path), before);
        // The same input is tried on a path without a file: the refusal has to come before
        // anything is created, or an empty new.ini would be left behind.
        EXPECT_FALSE(profile::writeString(files.path("new.ini"), c.section, c.key, c.value));
        EXPECT_FALSE(QFile::exists(files.path("new.ini")));
    }
}

// A missing parent folder makes the write fail, and the folder must still be missing afterwards.
TEST(ProfileWrite, NeverCreatesFolders) {
    IniFiles files;
    EXPECT_FALSE(profile::writeString(files.path("missing/SET.ini"), "SET", "DPI", "200"));
    EXPECT_FALSE(QFile::exists(files.path("missing")));
}

// The paths cover a file directly under the root, the same with a doubled slash, a bare name
// without a folder, and the empty path. The write must be refused for each, even where the process
// would have the right to create the file.
TEST(ProfileWrite, RefusesPathsOutsideAFolder) {
    // What an unknown documents folder turns "SET.ini" into.
    for (const char* path : {"/ombralens-settings-test.ini", "//ombralens-settings-test.ini",
                             "ombralens-settings-test.ini", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(profile::writeString(path, "SET", "DPI", "200"));
        EXPECT_FALSE(QFile::exists(path));
        // The empty path names no file, so there is nothing to remove for it.
        if (*path)
            QFile::remove(path); // should the guard ever fail
    }
}

TEST(ProfileWrite, KeepsThePermissionsOfTheFile) {
    IniFiles files;
    const QString path = files.write("SET.ini", "[SET]\nDPI=1\n");
    // Mode 0640 shows a mistake in either direction: a replacement readable by its owner alone
    // would lose the group's right, and one made with common default rights would let others read.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(profile::writeString(path, "SET", "DPI", "2"));
    const QFile::Permissions kept = QFile::permissions(path);
    EXPECT_TRUE(kept.testFlag(QFile::ReadGroup));
    EXPECT_FALSE(kept.testFlag(QFile::ReadOther)); // a new file would be readable by all
}

// On a full or read-only disk every edit fails and the file stays as it was:
// never replaced by an empty or partial one.
TEST(ProfileWrite, FullOrReadOnlyDiskLeavesTheFileAsItWas) {
    const QByteArray before = "[SET]\nDPI=200\nQuality=40\n[QORVEX]\na.jpg=/x/a.jpg\n";
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> edits = {
        {"a new value",
         [](const QString& p) { return profile::writeString(p, "SET", "DPI", "300"); }},
        {"a new key",
         [](const QString& p) { return profile::writeString(p, "SET", "PHOTO", "0"); }},
        {"a deleted key", [](const QString& p) { return profile::deleteKey(p, "SET", "DPI"); }},
        {"a deleted section", [](const QString& p) { return profile::deleteSection(p, "QORVEX"); }},
    };
    // Both kinds of disk run the same four edits. The edits can share one file, because each of
    // them must fail and leave it ready for the next.
    for (const bool readOnly : {false, true}) {
        IniFiles files;
        // Declared after the folder it lies in, so it is destroyed first, before the temporary
        // folder is removed.
        SmallDisk disk(files.path("disk"));
        SKIP_WITHOUT_SMALL_DISK(disk);
        // The file has to be written before the disk is filled or made read-only; afterwards this
        // setup step would itself fail.
        const QString path = files.write("disk/SET.ini", before);
        ASSERT_TRUE(readOnly ? disk.makeReadOnly() : disk.fill());
        for (const auto& [what, edit] : edits) {
            SCOPED_TRACE(std::string(what) +
                         (readOnly ? " on a read-only disk" : " on a full disk"));
            EXPECT_FALSE(edit(path));
            EXPECT_EQ(IniFiles::read(path), before);
        }
        // Hidden files are listed too, so a temporary file left by a failed edit is noticed even
        // if its name starts with a dot. On the full disk .filler is expected beside the settings
        // file.
        EXPECT_EQ(QDir(files.path("disk")).entryList(QDir::Files | QDir::Hidden),
                  readOnly ? QStringList{"SET.ini"} : QStringList({".filler", "SET.ini"}));
    }
}

// Whatever the file holds, reads must return, and a section added and removed again must leave the
// old bytes as they were. The seed is fixed, so a failure comes back with the same noise on the
// next run.
TEST(ProfileRobustness, SurvivesAnyBytes) {
    std::mt19937 random(20191121);
    QByteArray noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = char(random());
    // Rows with NUL bytes give their length, 17 and 14, because a QByteArray made from a plain C
    // string ends at the first NUL: the first of them would shrink to the 5 bytes of "[SET]".
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", noise},
        {"NUL bytes", QByteArray("[SET]\0\nDPI\0=1\n\0\0\0", 17)},
        {"lone carriage returns", "\r\r[SET]\r\rDPI=1\r"},
        {"invalid UTF-8 in names", "[S\xC3\x28T]\n\xF0\x28\x8C\x28=1\n\xFF\xFE\n"},
        {"UTF-16 file", QByteArray("\xFF\xFE[\0S\0E\0T\0]\0\n\0", 14)},
        {"only a byte-order mark", "\xEF\xBB\xBF"},
        {"line of a near megabyte without line end", QByteArray(1000 * 1000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFiles files;
        const QString path = files.write("noise.ini", c.bytes);
        // The results of these two reads are not checked, since noise has no right answer; they
        // only have to come back.
        profile::readString(path, "SET", "DPI", kDefault);
        profile::readInt(path, "SET", "DPI", 209);
        ASSERT_TRUE(profile::writeString(path, "OMBRA", "DPI", "300"));
        EXPECT_EQ(profile::readString(path, "OMBRA", "DPI", kDefault), "300");
        // The section is new to each of these files, so it must be added at the end with
        // everything before it unchanged.
        EXPECT_TRUE(IniFiles::read(path).startsWith(c.bytes));
        // Deleting the last key leaves the section's header in place, so the section has to be
        // deleted as well.
        ASSERT_TRUE(profile::deleteKey(path, "OMBRA", "DPI"));
        ASSERT_TRUE(profile::deleteSection(path, "OMBRA"));
        // Only the first part is compared, because a line end that was added to close an
        // unfinished last line may stay behind when the section goes.
        EXPECT_EQ(IniFiles::read(path).left(c.bytes.size()), c.bytes);
    }
}

// Not a settings file: the reads give the default, the writes leave it alone.
TEST(ProfileRobustness, FilesOverAMegabyteAreRefused) {
    // The first file is big through one value of 3 << 20, or 3145728, bytes. The second is only 12
    // bytes over the limit, the length of its two opening lines. Its DPI=5 stands right at the
    // start, so getting the default shows that the file is refused as a whole and not read up to
    // the limit.
    const QByteArray cases[] = {
        "[SET]\nBIG=" + QByteArray(3 << 20, 'y') + "\n",
        "[SET]\nDPI=5\n" + QByteArray(profile::kMaxFileSize, ';'),
    };
    for (const QByteArray& bytes : cases) {
        IniFiles files;
        const QString path = files.write("big.ini", bytes);
        EXPECT_EQ(profile::readString(path, "SET", "DPI", kDefault), kDefault);
        EXPECT_FALSE(profile::writeString(path, "SET", "DPI", "300"));
        // Unlike a missing file, where deleting succeeds because there is nothing to do, a refused
        // file makes the deletion fail.
        EXPECT_FALSE(profile::deleteSection(path, "SET"));
        EXPECT_EQ(IniFiles::read(path), bytes);
    }
}

// A FIFO would block a reader until some writer comes; a folder or a device
// is no file at all. None of them is read, waited on or replaced.
TEST(ProfileRobustness, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
    IniFiles files;
    const QString fifo = files.path("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = files.path("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folder));
    // /dev/null can be opened and would accept a write, so a successful open or write is not
    // enough to tell that settings were stored.
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(profile::readString(path, "SET", "DPI", kDefault), kDefault);
        EXPECT_EQ(profile::readInt(path, "SET", "DPI", 209), 209);
        EXPECT_FALSE(profile::writeString(path, "SET", "DPI", "300"));
        // Reads treat these paths like a missing file, but a deletion reports failure here, where
        // it would succeed for a path with nothing at it.
        EXPECT_FALSE(profile::deleteKey(path, "SET", "DPI"));
    }
    // Had a write put a new file in its place, the path would now be a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// What Windows' profile functions keep once a file starts with the UTF-16
// mark: read as UTF-16, written back in UTF-16 with the mark, every other
// line kept byte for byte.
TEST(ProfileUtf16, ReadAndWrittenInTheirOwnEncoding) {
    const struct {
        const char* what;
        bool bigEndian;
        const char* lineEnd;
    } cases[] = {{"little-endian", false, "\r\n"}, {"big-endian", true, "\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes each 16-bit unit as two bytes in the order of the case. 東 is U+6771 and becomes
        // 71 67 in little-endian and 67 71 in big-endian. The mark U+FEFF goes through the same
        // steps and comes out as FF FE or FE FF.
        const auto utf16 = [&](const QString& text) {
            QByteArray bytes;
            for (QChar ch : text) {
                const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xFF);
                bytes.append(c.bigEndian ? hi : lo).append(c.bigEndian ? lo : hi);
            }
            return bytes;
        };
        const QString eol = QString::fromLatin1(c.lineEnd);
        const QString before = QChar(0xFEFF) + QString("[Caller]") + eol + "Name=Zoë 東京" + eol +
                               "[SET]" + eol + "DPI=300" + eol + "PHOTO=1" + eol;
        IniFiles files;
        const QString path = files.write("SET.ini", utf16(before));
        EXPECT_EQ(profile::readString(path, "SET", "DPI", kDefault), "300");
        // Names are matched without regard to case here as well, and the value holds characters
        // beyond Latin-1, which a byte-wise reading would garble.
        EXPECT_EQ(profile::readString(path, "caller", "name", kDefault), "Zoë 東京");

        // One write replaces a value and the next adds a key, so both ways of editing must produce
        // the file's byte order and line ends.
        ASSERT_TRUE(profile::writeString(path, "SET", "PHOTO", "0"));
        ASSERT_TRUE(profile::writeString(path, "SET", "Quality", "40"));
        const QString after = QChar(0xFEFF) + QString("[Caller]") + eol + "Name=Zoë 東京" + eol +
                              "[SET]" + eol + "DPI=300" + eol + "PHOTO=0" + eol + "Quality=40" +
                              eol;
        EXPECT_EQ(IniFiles::read(path), utf16(after));
    }
}

// A UTF-16 file that would not come back as it was (an odd byte at the end)
// is read but never rewritten.
TEST(ProfileUtf16, BrokenFileIsNotRewritten) {
    IniFiles files;
    // The 5 is written as \x35 because a digit right after \0 would be taken into the octal
    // escape.
    static const char kBroken[] = "\xFF\xFE[\0S\0E\0T\0]\0\n\0D\0P\0I\0=\0\x35\0\n\0!";
    // Without the - 1 the literal's closing NUL would be included: 28 bytes instead of 27, an even
    // number, and the last unit would no longer be broken.
    const QByteArray bytes(kBroken, sizeof kBroken - 1);
    const QString path = files.write("SET.ini", bytes);
    EXPECT_EQ(profile::readString(path, "SET", "DPI", kDefault), "5");
    EXPECT_FALSE(profile::writeString(path, "SET", "DPI", "300"));
    EXPECT_EQ(IniFiles::read(path), bytes);
}

// A caller that has the file open for writing is not written over: its
// later writes would go to a file that is no longer there.
TEST(ProfileConcurrency, WaitsForAnotherProcessToCloseTheFile) {
    IniFiles files;
    const QString path = files.write("SET.ini", "[SET]\nDPI=1\n");
    QProcess writer; // holds the file open for writing until its input ends
    // With sh -c the first argument after the script becomes $0, here the path. The shell opens it
    // for appending as descriptor 3, adds one line, then waits in read with the file still open
    // and adds the second line once input arrives.
    writer.start("sh", {"-c",
                        "exec 3>>\"$0\"; printf 'Mine=1\\n' >&3; read line; printf "
                        "'More=2\\n' >&3",
                        path});
    ASSERT_TRUE(writer.waitForStarted());
    // Waits up to 1000 times 10 ms, about ten seconds, for the first line to appear. Only then is
    // it certain that the other process has the file open; a write before that could succeed.
    for (int i = 0; i < 1000 && !IniFiles::read(path).contains("Mine=1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(profile::writeString(path, "SET", "DPI", "2")); // after a second
    // Ends the shell's read, so that it adds its second line and exits, which closes the file.
    writer.write("go\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished());
    // Both lines are there and DPI is still 1: the refused write neither changed the file nor put
    // another in its place, which would have lost the second line.
    EXPECT_EQ(IniFiles::read(path), "[SET]\nDPI=1\nMine=1\nMore=2\n");
    // The same write succeeds once nobody else holds the file, so the refusal was not lasting.
    ASSERT_TRUE(profile::writeString(path, "SET", "DPI", "2"));
    EXPECT_EQ(IniFiles::read(path), "[SET]\nDPI=2\nMine=1\nMore=2\n");
}

// Two threads add different keys to one file that doesn't exist at first. If both read the same
// state and then wrote it back, the later one would drop the earlier one's key; each change must
// therefore build on the one before it.
TEST(ProfileConcurrency, WritersInOneProcessLoseNoChange) {
    IniFiles files;
    const QString path = files.path("SET.ini");
    constexpr int kKeysPerThread = 150;
    // The results of the writes are not checked here; a lost or failed one shows as a missing key
    // in the loop below. The path is captured by reference and outlives the thread, which is
    // joined first.
    const auto writeKeys = [&path](const QString& prefix) {
        for (int i = 0; i < kKeysPerThread; ++i)
            profile::writeString(path, "SET", prefix + QString::number(i), QString::number(i));
    };
    std::thread polling(writeKeys, QStringLiteral("P"));
    writeKeys(QStringLiteral("G"));
    polling.join();
    for (int i = 0; i < kKeysPerThread; ++i) {
        for (const char* prefix : {"P", "G"}) {
            SCOPED_TRACE(prefix + std::to_string(i));
            // The default -1 is never a stored number, so a missing key can't pass for key 0 with
            // its value 0.
            EXPECT_EQ(profile::readInt(path, "SET", prefix + QString::number(i), -1), i);
        }
    }
}

} // namespace
