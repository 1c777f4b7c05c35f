// Shut-down: store the settings from the controls, close the device, stop
// the trigger, and leave CFGFile.bin for the calling program.
#include "app/CTestPixolancerDlg.h"
#include "app/dpi_setting.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "settings/folders.h"
#include "settings/settings_file.h"
#include "shooting/photo_trigger.h"
#include "shooting/still_photo.h"

#include <QLineEdit>
#include <QSaveFile>
#include <QSlider>
#include <QtEndian>
#include <cstdio>

namespace {

// 1 when the gallery holds a photograph, else 2, as a little-endian 32-bit integer.
void writeResultFile(int code) {
    const QString documents = GetDocumentsDir();
    if (documents.isEmpty()) {
        std::fprintf(stderr, "ombralens: no documents folder, CFGFile.bin not written\n");
        return;
    }
    QSaveFile file(documents + QStringLiteral("/CFGFile.bin"));
    const qint32 littleEndian = qToLittleEndian<qint32>(code);
    // flush() checked on its own: commit() misses a write that fails there.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(&littleEndian), 4) != 4 || !file.flush() ||
        !file.commit()) {
        std::fprintf(stderr, "ombralens: cannot write %s: %s\n", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
    }
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void CTestPixolancerDlg::OnDestroy() {
    WriteSetting(QStringLiteral("DPI"), dpiToStore(m_editDpi->text()));
    const char* cutTypes[] = {"0", "1", "2"};
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(1021 + i))
            WriteSetting(QStringLiteral("CutType"), QLatin1String(cutTypes[i]));
    WriteSetting(QStringLiteral("DelBgCol"), flag(IsDlgButtonChecked(1012)));
    WriteSetting(QStringLiteral("DelEdge"), flag(IsDlgButtonChecked(1013)));
    WriteSetting(QStringLiteral("JoinIMG"), flag(IsDlgButtonChecked(1016)));
    WriteSetting(QStringLiteral("Quality"), QString::number(m_sliderQuality->value()));

    // Closing the device first ends pending still shots: no callback follows.
    m_library.CloseDevice();
    g_bDeviceOpen = false;
    // Still photos the library finished before it closed are kept too.
    DeliverStillPhotos(*this);
    m_photoTrigger.reset();

    g_nCfgFileCode = g_arrGalleryFiles.size() > 0 ? 1 : 2;
    writeResultFile(g_nCfgFileCode);
}
