// The dialog's message map: which window message or control notification
// reaches which handler, in one table, in map order.
#pragma once

#include <QPoint>
#include <Qt>
#include <span>

class CTestPixolancerDlg;

enum class Message {
    SysCommand, // window menu command (here: the dialog's context menu)
    Paint,
    QueryDragIcon,
    Clicked,     // push button, check box or radio button clicked
    SelChange,   // combo box selection changed by the user
    Destroy,     // the dialog is ending, its controls still exist
    DoubleClick, // gallery list double-clicked
    Timer,
    EditChange,
    MouseMove,
    LButtonDown,
    LButtonUp,
    SetCursor,
    Size,
    CustomDraw, // the quality slider repaints
};

struct MessageArgs {
    int id = 0;   // timer id, system command
    QPoint point; // mouse position in dialog client coordinates
    Qt::MouseButtons buttons = Qt::NoButton;
    int item = -1; // list row, -1 for none
};

struct MessageMapEntry {
    Message message;
    int control; // template id, 0 for the dialog's own messages
    const char* handlerName;
    void (*handler)(CTestPixolancerDlg& dialog, const MessageArgs& args);
};

std::span<const MessageMapEntry> messageMap();
