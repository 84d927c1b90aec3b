#pragma once
// Ids of the main window: its template and controls, its timers, its menus and their commands, and the
// system-menu command of Learn Mode. Its messages are in panels/MainWindowMessages.h.
#include "panels/MainWindowMessages.h"
#include "platform/WinTypes.h"

constexpr UINT IDC_STATUS_LINE = 1135;
constexpr UINT IDC_RECEIVE_LAMP = 1141;
constexpr UINT IDC_SEND_LAMP = 1145;
constexpr UINT IDC_TAB_DEVICES = 1146;

constexpr UINT TIMER_STATUS_CLEAR = 1;
constexpr UINT TIMER_SEND_LAMP = 2;
constexpr UINT TIMER_RECEIVE_LAMP = 3;
constexpr UINT TIMER_MINIMIZE = 100;
constexpr UINT TIMER_SCHEDULER = 1000;

constexpr UINT IDM_LEARN_MODE = 32; // the system menu's "Learn Mode" item

constexpr UINT IDR_MAIN_MENU = 500;       // the menu bar
constexpr UINT IDR_DEVICE_TAB_MENU = 501; // the device tab menu

// Commands of the menu bar and the device tab menu. The status-line help of each is the string of its id.
constexpr UINT ID_DEVICE_DELETE = 203;
constexpr UINT ID_DEVICE_PROPERTIES = 205;
constexpr UINT ID_DEVICE_INSERT_EMPTY = 206;
constexpr UINT ID_DEVICE_MOVE_RIGHT = 210;
constexpr UINT ID_DEVICE_MOVE_LEFT = 211;
constexpr UINT ID_DEVICE_INSERT_COPY = 234;
constexpr UINT ID_APP_EXIT = 32780;
constexpr UINT ID_APP_ABOUT = 32781;
constexpr UINT ID_HELP_BASIC = 32782;
constexpr UINT ID_HELP_ADVANCED = 32783;
constexpr UINT ID_DONGLE_SETUP = 32784;
constexpr UINT ID_PRINT_REFERENCE_CARD = 32788;
constexpr UINT ID_VIEW_KEY_TRIGGERS = 32789;
constexpr UINT ID_VIEW_EVENT_SCHEDULE = 32790;
constexpr UINT ID_VIEW_TIME_TRIGGERS = 32791;
constexpr UINT ID_PRINT_TIME_TRIGGERS = 32800;
constexpr UINT ID_PROGRAM_OPTIONS = 32801;
constexpr UINT ID_VISIT_WEB_SITE = 32803;
constexpr UINT ID_SAVE_TEMPLATE = 32829;
constexpr UINT ID_SAVE_SIGNAL_PAK = 32830;
constexpr UINT ID_INSERT_TV = 32832;
constexpr UINT ID_INSERT_VCR = 32833;
constexpr UINT ID_INSERT_DVD = 32834;
constexpr UINT ID_INSERT_SAT = 32835;
constexpr UINT ID_INSERT_BROWSE = 32836;
constexpr UINT ID_INSERT_DVR = 32837;
constexpr UINT ID_LOAD_SIGNAL_PAK = 32838;
constexpr UINT ID_SET_DEVICE_CODE = 32839;
constexpr UINT ID_ADD_DEVICE_SET = 32846;
constexpr UINT ID_USER_GUIDANCE = 32847;
constexpr UINT ID_SAVE_DEVICE_SET = 32850;
constexpr UINT ID_MAKE_BACKUP = 32852;
constexpr UINT ID_RESTORE_BACKUP = 32853;
constexpr UINT ID_SEND_TO_SATELLITE = 32861;
constexpr UINT ID_CONFIG_DEFAULT = 32862;
constexpr UINT ID_CONFIG_NEW_EMPTY = 32863;
constexpr UINT ID_CONFIG_NEW_COPY = 32864;
constexpr UINT ID_CONFIG_CHOOSE = 32865;
constexpr UINT ID_SHOW_REFERENCES = 32870;
// The device tab menu's "View key triggers".
constexpr UINT ID_VIEW_DEVICE_KEY_TRIGGERS = 32875;
constexpr UINT ID_DEFAULT_HELP = 57671; // the framework's, taken as "&Basic"

constexpr UINT kTrayIconId = 100;
