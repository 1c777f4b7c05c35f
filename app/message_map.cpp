/*
 * Binds each pair of message and control id to a dialog handler through a constant table. Every
 * entry holds a lambda without captures, which converts to the plain function pointer the entry
 * stores, so the table keeps no dialog and the caller passes one in with the arguments. A lambda
 * forwards only what its handler takes: the id for system commands and timers, the row for a
 * double click, buttons and point for the mouse. A click on control 1003, for example, matches the
 * entry that calls OnShoot. Entries with control 0 belong to the dialog itself.
 */
#include "app/message_map.h"

#include "app/CTestPixolancerDlg.h"

namespace {

using D = CTestPixolancerDlg;
using A = MessageArgs;

// clang-format off
const MessageMapEntry kMessageMap[] = {
    {Message::SysCommand,    0,    "OnSysCommand",             [](D& d, const A& a) { d.OnSysCommand(a.id); }},
    {Message::Paint,         0,    "OnPaint",                  [](D& d, const A&) { d.OnPaint(); }},
    {Message::QueryDragIcon, 0,    "OnQueryDragIcon",          [](D& d, const A&) { d.OnQueryDragIcon(); }},
    {Message::Clicked,       1000, "OnBnClickedRotateLeft",    [](D& d, const A&) { d.OnBnClickedRotateLeft(); }},
    {Message::Clicked,       1001, "OnBnClickedRotateRight",   [](D& d, const A&) { d.OnBnClickedRotateRight(); }},
    {Message::Clicked,       1003, "OnShoot",                  [](D& d, const A&) { d.OnShoot(); }},
    {Message::SelChange,     1005, "OnCbnSelchangeResolution", [](D& d, const A&) { d.OnCbnSelchangeResolution(); }},
    {Message::Destroy,       0,    "OnDestroy",                [](D& d, const A&) { d.OnDestroy(); }},
    {Message::DoubleClick,   1008, "OnNMDblclkListImages",     [](D& d, const A& a) { d.OnNMDblclkListImages(a.item); }},
    {Message::Clicked,       1010, "OnBnClickedSelectAll",     [](D& d, const A&) { d.OnBnClickedSelectAll(); }},
    {Message::Clicked,       1009, "OnBnClickedDelete",        [](D& d, const A&) { d.OnBnClickedDelete(); }},
    {Message::Timer,         0,    "OnTimer",                  [](D& d, const A& a) { d.OnTimer(a.id); }},
    {Message::SelChange,     1004, "OnCbnSelchangeDevice",     [](D& d, const A&) { d.OnCbnSelchangeDevice(); }},
    {Message::Clicked,       1011, "OnBnClickedAutoCutting",   [](D& d, const A&) { d.OnBnClickedAutoCutting(); }},
    {Message::Clicked,       1012, "OnBnClickedDelBgColor",    [](D& d, const A&) { d.OnBnClickedDelBgColor(); }},
    {Message::Clicked,       1006, "OnBnClickedSubmit",        [](D& d, const A&) { d.OnBnClickedSubmit(); }},
    {Message::Clicked,       1013, "OnBnClickedDelBlackEdge",  [](D& d, const A&) { d.OnBnClickedDelBlackEdge(); }},
    {Message::EditChange,    1014, "OnEnChangeDpi",            [](D& d, const A&) { d.OnEnChangeDpi(); }},
    {Message::Clicked,       1016, "OnBnClickedImageMerge",    [](D& d, const A&) { d.OnBnClickedImageMerge(); }},
    {Message::Clicked,       1017, "OnBnClickedLevel",         [](D& d, const A&) { d.OnBnClickedLevel(); }},
    {Message::Clicked,       1018, "OnBnClickedVertical",      [](D& d, const A&) { d.OnBnClickedVertical(); }},
    {Message::Clicked,       1019, "OnBnClickedFocus",         [](D& d, const A&) { d.OnBnClickedFocus(); }},
    {Message::Clicked,       1020, "OnBnClickedHardwareSetup", [](D& d, const A&) { d.OnBnClickedHardwareSetup(); }},
    {Message::MouseMove,     0,    "OnMouseMove",              [](D& d, const A& a) { d.OnMouseMove(a.buttons, a.point); }},
    {Message::LButtonDown,   0,    "OnLButtonDown",            [](D& d, const A& a) { d.OnLButtonDown(a.buttons, a.point); }},
    {Message::LButtonUp,     0,    "OnLButtonUp",              [](D& d, const A& a) { d.OnLButtonUp(a.buttons, a.point); }},
    {Message::Clicked,       1021, "OnBnClickedNoCrop",        [](D& d, const A&) { d.OnBnClickedNoCrop(); }},
    {Message::Clicked,       1022, "OnBnClickedAutoCrop",      [](D& d, const A&) { d.OnBnClickedAutoCrop(); }},
    {Message::Clicked,       1023, "OnBnClickedManualCrop",    [](D& d, const A&) { d.OnBnClickedManualCrop(); }},
    {Message::SetCursor,     0,    "OnSetCursor",              [](D& d, const A&) { d.OnSetCursor(); }},
    {Message::Size,          0,    "OnSize",                   [](D& d, const A&) { d.OnSize(); }},
    {Message::CustomDraw,    1024, "OnNMCustomdrawQuality",    [](D& d, const A&) { d.OnNMCustomdrawQuality(); }},
    {Message::Clicked,       1026, "OnBnClickedCompression",   [](D& d, const A&) { d.OnBnClickedCompression(); }},
};
// clang-format on

} // namespace

// The span views the static table without copying it, so it stays valid after the call and its
// length follows the table when an entry is added. No pair of message and control occurs twice, so
// a search finds at most one handler for a pair. Entries are not sorted by id (1010 comes before
// 1009), which rules out a binary search. The handler name is a separate string that the compiler
// does not compare with the function called, so renaming a handler means changing both.
std::span<const MessageMapEntry> messageMap() {
    return kMessageMap;
}
