// Shut-down: store the settings from the controls, close the device, stop
// the trigger, and leave CFGFile.bin for the calling program.
#include "app/CTestPixolancerDlg.h"
#include "app/dpi_setting.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "settings/result_file.h"
#include "settings/settings_file.h"
#include "shooting/photo_trigger.h"
#include "shooting/still_photo.h"

#include <QLineEdit>
#include <QSlider>

namespace {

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
    WriteResultFile(g_nCfgFileCode);
}
