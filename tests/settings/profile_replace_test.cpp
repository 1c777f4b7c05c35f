// A calling program reads SET.ini whenever it likes: while this process
// rewrites the file, a reader in another process must always find a whole
// file. The reader is this test binary started again with --watch.
#include "ini_files.h"
#include "settings/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstring>

namespace {

// Long enough that a file written in place would be seen half-written.
const QByteArray kPadding(256 * 1024, 'x');
const QByteArray kHead = "[SET]\nPHOTO=";
const QByteArray kTail = "\nPAD=" + kPadding + "\n[TAIL]\nEND=ok\n";
constexpr int kWrites = 400;
const QString kLastValue = QStringLiteral("last");
constexpr long kMaxReads = 50'000'000; // only reached when the writer never finishes

// The child: reads the file until it sees the writer's last value. Exit code
// 0 when every read found a whole file; prints how many values it saw change.
int watch(const QString& path) {
    std::puts("ready");
    std::fflush(stdout);
    QString previous;
    int changes = 0;
    for (long reads = 0; reads < kMaxReads; ++reads) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::puts("torn: file missing");
            return 1;
        }
        const QByteArray bytes = file.readAll();
        if (!bytes.startsWith(kHead) || !bytes.endsWith(kTail)) {
            std::printf("torn: %lld bytes\n", static_cast<long long>(bytes.size()));
            return 1;
        }
        if (profile::readString(path, "TAIL", "END", "") != "ok") {
            std::puts("torn: engine read no END");
            return 1;
        }
        const QString value = profile::readString(path, "SET", "PHOTO", "");
        if (value != previous)
            ++changes;
        previous = value;
        if (value == kLastValue) {
            std::printf("changes %d\n", changes);
            return 0;
        }
    }
    std::puts("never saw the last value");
    return 1;
}

TEST(ProfileReplace, ReaderInAnotherProcessNeverSeesATornFile) {
    IniFiles files;
    const QString path = files.write("SET.ini", kHead + "0" + kTail);
    QProcess reader;
    reader.start(QCoreApplication::applicationFilePath(), {"--watch", path});
    ASSERT_TRUE(reader.waitForReadyRead(60'000)) << "reader did not start";
    ASSERT_EQ(reader.readLine().trimmed(), "ready");

    // Values of changing length, so that the file's size changes with each.
    for (int i = 1; i <= kWrites; ++i)
        ASSERT_TRUE(profile::writeString(path, "SET", "PHOTO", QString(i % 7 + 1, u'1')));
    ASSERT_TRUE(profile::writeString(path, "SET", "PHOTO", kLastValue));

    ASSERT_TRUE(reader.waitForFinished(-1));
    const QByteArray report = reader.readAllStandardOutput().trimmed();
    EXPECT_EQ(reader.exitCode(), 0) << report.constData();
    // The reader really read while the file was being replaced.
    ASSERT_TRUE(report.startsWith("changes ")) << report.constData();
    EXPECT_GT(report.mid(8).toInt(), 2) << report.constData();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0)
        return watch(QString::fromLocal8Bit(argv[2]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
