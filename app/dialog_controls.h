// Builds a dialog's child controls from its template.
#pragma once

#include "app/dialog_template.h"

#include <QHash>
#include <QList>

class QWidget;

struct BuiltControls {
    QHash<int, QWidget*> byId;  // controls with an identifier
    QList<QWidget*> inTabOrder; // every control, in template order
};

// Creates the controls as children of `dialog`, places them in pixels,
// hides the hidden ones, groups the radio buttons and sets the tab order.
BuiltControls buildControls(const DialogTemplate& dialogTemplate, QWidget* dialog);
