#pragma once
// Ids of the main window: its template and controls, the messages it handles beyond the drivers' own, its
// timers and the system-menu command of Learn Mode.
#include "platform/WinTypes.h"

constexpr UINT IDC_STATUS_LINE = 1135;
constexpr UINT IDC_RECEIVE_LAMP = 1141;
constexpr UINT IDC_SEND_LAMP = 1145;
constexpr UINT IDC_TAB_DEVICES = 1146;

constexpr UINT UM_TRAY_NOTIFY = WM_USER + 19;

constexpr UINT TIMER_STATUS_CLEAR = 1;
constexpr UINT TIMER_SEND_LAMP = 2;
constexpr UINT TIMER_RECEIVE_LAMP = 3;
constexpr UINT TIMER_MINIMIZE = 100;

constexpr UINT IDM_LEARN_MODE = 32; // the system menu's "Learn Mode" item
constexpr UINT ID_APP_EXIT = 32780; // "E&xit"

constexpr UINT kTrayIconId = 100;
