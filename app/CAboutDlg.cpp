/*
 * Builds the About box from dialog template 100, at a fixed size derived from the template's font,
 * and accepts it when push button 1 is clicked.
 */
#include "app/CAboutDlg.h"

#include "app/dialog_controls.h"
#include "app/dialog_template.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const DialogTemplate t = loadDialogTemplate(100);
    setWindowTitle(t.caption);
    setFont(t.font);
    setFixedSize(DialogUnits(t.font).toPixels(t.size));
    const BuiltControls built = buildControls(t, this);
    if (auto* ok = qobject_cast<QPushButton*>(built.byId.value(1)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
