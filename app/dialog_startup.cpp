// Start-up: window, folders, gallery, calibration, register, settings,
// device, trigger, in this order.
#include "app/CTestPixolancerDlg.h"
#include "app/leading_number.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "settings/calibration_file.h"
#include "settings/capture_register.h"
#include "settings/folders.h"
#include "settings/profile.h"
#include "settings/result_file.h"
#include "settings/settings_file.h"
#include "shooting/photo_trigger.h"
#include "shooting/photo_trigger_start.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

namespace {

constexpr int kDefaultQuality = 40;
const QString kDefaultDpi = QStringLiteral("200");

bool isMissing(const QString& value) {
    return value == QLatin1String("NULL");
}

// Reads an integer setting; a missing one is written back with its default.
int readIntSetting(const QString& key, int defaultValue) {
    const QString value = ReadSetting(key);
    if (isMissing(value)) {
        WriteSetting(key, QString::number(defaultValue));
        return defaultValue;
    }
    return leadingNumber(value);
}

} // namespace

bool CTestPixolancerDlg::OnInitDialog() {
    // The About entry lives in the dialog's context menu (contextMenuEvent).
    setWindowIcon(m_hIcon);
    // A tool window floats above the others and has no taskbar entry.
    setWindowFlags(windowFlags() | Qt::Tool);

    g_pMainDlg = this;
    const QString documents = GetDocumentsDir();
    // Without a documents folder nothing is written anywhere, least of all at the root.
    g_strSetIniPath = documents.isEmpty() ? QString() : SetIniPathIn(documents);
    // Before the station writes SET.ini itself, which would make an old "1"
    // look new.
    ClearStaleTrigger(g_runStart);

    g_strImageDir = documents.isEmpty() ? QString() : documents + QStringLiteral("/Image");
    if (!g_strImageDir.isEmpty() && !QFileInfo(g_strImageDir).isDir())
        QDir().mkdir(g_strImageDir);

    g_arrMergeShots.clear();
    g_arrGalleryFiles.clear();

    // Gallery: a check box and a thumbnail per row, any number of rows selected.
    m_listImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listImages->setViewMode(QListView::ListMode);
    m_listImages->setUniformItemSizes(true);
    const int listWidth = m_listImages->width();
    if (listWidth < g_nThumbSize) {
        g_nThumbSize = listWidth - 20;
        if (g_nThumbSize <= 0)
            g_nThumbSize = listWidth;
    }
    m_imageList.clear();
    m_listImages->setIconSize(QSize(g_nThumbSize, g_nThumbSize));

    m_sliderQuality->setRange(1, 100);

    const QString calibration = CalibrationFile();
    g_nDpiX = profile::readInt(calibration, QStringLiteral("SET"), QStringLiteral("X_DPI"), 209);
    g_nDpiY = profile::readInt(calibration, QStringLiteral("SET"), QStringLiteral("Y_DPI"), 209);
    m_library.SetDPI(g_nDpiX, g_nDpiY);

    EmptyRegister();
    RemoveResultFile();

    const auto applyQuality = [this](int quality) {
        m_sliderQuality->setValue(
            quality); // the slider clamps; its next repaint sends the clamped value
        m_library.SetJpgQuality(quality);
        m_staticQuality->setText(QString::number(quality));
    };

    if (!QFileInfo::exists(g_strSetIniPath)) {
        // First run: defaults only; the library keeps its own crop and cleaning options.
        m_editDpi->setText(kDefaultDpi);
        WriteSetting(QStringLiteral("DPI"), kDefaultDpi);
        WriteSetting(QStringLiteral("CutType"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("DelEdge"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("DelBgCol"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("JoinIMG"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("Quality"), QString::number(kDefaultQuality));
        applyQuality(kDefaultQuality);
    } else {
        const QString dpi = ReadSetting(QStringLiteral("DPI"));
        if (isMissing(dpi))
            WriteSetting(QStringLiteral("DPI"), kDefaultDpi);
        else
            m_editDpi->setText(dpi);

        switch (readIntSetting(QStringLiteral("CutType"), 0)) {
        case 1:
            CheckDlgButton(1022, true);
            m_library.SetCutType(1);
            break;
        case 2:
            CheckDlgButton(1023, true);
            m_library.SetCutType(2);
            break;
        default:
            CheckDlgButton(1021, true);
            m_library.SetCutType(0);
            break;
        }

        const bool delBgColor = readIntSetting(QStringLiteral("DelBgCol"), 0) == 1;
        CheckDlgButton(1012, delBgColor);
        m_library.SetDelBgColor(delBgColor ? 1 : 0);

        const bool delEdge = readIntSetting(QStringLiteral("DelEdge"), 0) == 1;
        CheckDlgButton(1013, delEdge);
        m_library.SetDelBlackEdge(delEdge ? 1 : 0);

        g_bMergeMode = readIntSetting(QStringLiteral("JoinIMG"), 0) == 1;
        CheckDlgButton(1016, g_bMergeMode);
        m_btnShoot->setText(g_bMergeMode ? QStringLiteral("Frontal shooting")
                                         : QStringLiteral("Shooting"));

        applyQuality(readIntSetting(QStringLiteral("Quality"), kDefaultQuality));
    }

    CheckDlgButton(1018, true); // "Vertical"; g_nMergeDirection keeps 0

    const bool deviceFound = FillDeviceList() == 0;
    if (deviceFound && FillResolutionList() == 0)
        OpenSelectedDevice();
    // A termination signal during a device message has ended the dialog.
    if (m_destroyed)
        return false;
    if (deviceFound) {
        WriteMissingTrigger();
        m_library.SetIsCompressedImage(0);
    }
    // Also without a device: a request then ends the run without a photograph.
    m_photoTrigger = std::make_unique<PhotoTrigger>(this);
    return true;
}
