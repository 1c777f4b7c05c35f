// Shooting onto a full or read-only disk: a real small disk (tmpfs) under
// the Documents folder, the scripted library writing whole files or none, as
// the real one does.
#include "app/shared_state.h"
#include "shooting_fixture.h"
#include "small_disk.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <memory>

namespace {

enum class Fault {
    FullDisk,          // nothing can be written in Documents
    ReadOnlyDocuments, // nor here
    OnlyRegisterFails, // the photograph is written (its folder is another disk), the register not
};

struct DiskCase {
    const char* name;
    Fault fault;
    bool preview; // else a still-pin shot
};

std::ostream& operator<<(std::ostream& out, const DiskCase& c) {
    return out << c.name;
}

class ShotOnABadDisk : public ShootingTest, public ::testing::WithParamInterface<DiskCase> {
protected:
    // Every file in the photo folder, hidden temporary ones too.
    QStringList everyPhotoFile() const {
        return QDir(imageDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_P(ShotOnABadDisk, LeavesNoPartialFileRegistersNothingAndSaysShootingFailed) {
    const DiskCase& c = GetParam();
    SmallDisk documentsDisk(documents());
    SKIP_WITHOUT_SMALL_DISK(documentsDisk);
    std::unique_ptr<SmallDisk> photoDisk;
    if (c.fault == Fault::OnlyRegisterFails) {
        photoDisk = std::make_unique<SmallDisk>(imageDir());
        SKIP_WITHOUT_SMALL_DISK(*photoDisk);
    }
    CTestPixolancerDlg& d = openStation(!c.preview);
    if (c.fault == Fault::ReadOnlyDocuments)
        ASSERT_TRUE(documentsDisk.makeReadOnly());
    else
        ASSERT_TRUE(documentsDisk.fill());

    d.OnShoot();
    if (!c.preview) {
        ASSERT_EQ(library.pendingStillPaths.size(), 1);
        const QString path = library.pendingStillPaths.takeFirst();
        EXPECT_EQ(writeTestJpeg(path), c.fault == Fault::OnlyRegisterFails);
        library.stillCallback(path.toLocal8Bit().constData()); // with its file or without
        ASSERT_TRUE(waitFor([&] { return g_bShotDone != 0; }));
        d.OnTimer(1);
    }

    EXPECT_EQ(d.m_staticShooting->text(), "Shooting failed");
    EXPECT_TRUE(registerEntries().isEmpty());
    EXPECT_TRUE(g_arrGalleryFiles.isEmpty());
    EXPECT_EQ(d.m_listImages->count(), 0);
    if (c.fault == Fault::OnlyRegisterFails)
        EXPECT_EQ(everyPhotoFile().size(), 1) << "the photograph stays on disk: nothing is lost";
    else
        EXPECT_TRUE(everyPhotoFile().isEmpty()) << everyPhotoFile().join(' ').toStdString();

    closeDialog();
    EXPECT_EQ(g_nCfgFileCode, 2) << "no photograph the caller could find";
    EXPECT_FALSE(QFile::exists(documents() + "/CFGFile.bin")) << "not even an empty one";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShotOnABadDisk,
    ::testing::Values(DiskCase{"FullDisk", Fault::FullDisk, true},
                      DiskCase{"ReadOnlyDocuments", Fault::ReadOnlyDocuments, true},
                      DiskCase{"OnlyRegisterFails", Fault::OnlyRegisterFails, true},
                      DiskCase{"StillFullDisk", Fault::FullDisk, false},
                      DiskCase{"StillOnlyRegisterFails", Fault::OnlyRegisterFails, false}),
    [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

} // namespace
