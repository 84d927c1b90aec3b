#pragma once
// The numbered messages of the main window, with their Windows values. The drivers' own two are declared
// with them: UM_SIGNAL_RECEIVED (WM_USER + 12, drivers/Serial_IO.h) and UM_FLASH_INDICATOR (WM_USER + 17,
// drivers/Base_IO.h). A message whose lParam names a clickable object carries its ClickableHandle.
#include "platform/WinTypes.h"

// Sent by the button kit when a drag ends on a panel.
constexpr UINT UM_BUTTONKIT_DROP = WM_USER + 10;
// Posted by the menus of buttons and groups; wParam 1 deletes without asking about references.
constexpr UINT UM_DELETE_BUTTON = WM_USER + 11;
// Posted by the scheduler: wParam the click code, lParam the object's handle.
constexpr UINT UM_RUN_BUTTON_ACTION = WM_USER + 13;
// Sent by device panels: wParam a tab index, or a step when lParam is 1.
constexpr UINT UM_SELECT_TAB = WM_USER + 14;
// From the tray icon: wParam the icon id, lParam the mouse message.
constexpr UINT UM_TRAY_NOTIFY = WM_USER + 19;
// Sent by the web request thread: lParam points to a 16-byte GUID; the result is the remote trigger's index.
constexpr UINT UM_CLICK_BUTTON_GUID = WM_USER + 20;
// Posted by the satellite send thread: wParam a string id, lParam a count or a satellite record.
constexpr UINT UM_SATELLITE_STATUS = WM_USER + 57;
constexpr UINT UM_REFRESH_SCHEDULE = WM_USER + 58;
constexpr UINT UM_EVENT_VIEW_CLOSED = WM_USER + 59;
constexpr UINT UM_SCHEDULE_CHANGED = WM_USER + 60;
// Sent to the open property sheet, which hands it to its pages.
constexpr UINT UM_REFRESH_PROPERTIES = WM_USER + 61;
// A thread message that wakes the web push thread.
constexpr UINT TM_WEB_STATE_CHANGED = WM_USER + 62;
