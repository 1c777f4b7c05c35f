/*
 * Looks through the folders in order on each call and remembers nothing, so a cfg.ini added later
 * to an earlier folder takes over.
 */
#include "settings/calibration_file.h"

#include "settings/folders.h"

#include <QFileInfo>

QString CalibrationFile() {
    return CalibrationFileIn({GetModuleDir(), QStringLiteral(OMBRALENS_CONFIG_DIR)});
}

QString CalibrationFileIn(const QStringList& folders) {
    const QString name = QStringLiteral("/cfg.ini");
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + name))
            return folder + name;
    return folders.value(0) + name;
}
