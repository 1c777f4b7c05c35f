// "Submit": the DPI value for the calling program, then the end.
#include "app/CTestPixolancerDlg.h"
#include "app/dpi_setting.h"
#include "settings/settings_file.h"

#include <QLineEdit>

void CTestPixolancerDlg::OnBnClickedSubmit() {
    WriteSetting(QStringLiteral("DPI"), dpiToStore(m_editDpi->text()));
    OnOK();
}
