#pragma once
// Program-wide settings read from the registry store at start-up and used by every layer.
#include "platform/WinTypes.h"

#include <QString>

extern int g_nZoneDelay;           // ms a send zone stays held
extern int g_nWebPort;             // TCP port of the built-in web server
extern QString g_strWebBindAddress; // address the web server listens on: "+" every one, else a literal
extern BOOL g_bWebAnySource;        // the web server answers every source, not only local networks
extern QString g_strWebHostNames;   // further Host names the web server accepts, separated by ',' or ';'
extern int g_nFuzz;                // tolerance of signal timing comparisons, in ticks
extern int g_nMinSleep;            // poll interval of blocking enqueues and driver waits, in ms
extern DWORD g_dwOptions;          // OPT_... bits
extern BOOL g_bNoGDIPlusRendering; // draw button icons without the image conversion
extern QString g_strCfgOverride;   // configuration file name instead of the default, "\\name.cfg"
extern QString g_strWebSite;       // the program's web address after "https://"; empty: none known

// The web server's port without a stored one: a desktop user may not listen below 1024.
constexpr int kDefaultWebPort = 8080;

constexpr DWORD OPT_TRAY_ICON = 0x1;
constexpr DWORD OPT_ALLOW_TRIGGER_TOGGLE = 0x2;
constexpr DWORD OPT_ALLOW_EVENT_CANCEL = 0x4;
constexpr DWORD OPT_EVENT_LOG = 0x8;
constexpr DWORD OPT_MINIMIZE_AT_START = 0x10;
constexpr DWORD OPT_USER_GUIDANCE = 0x20;
constexpr DWORD OPT_HIDE_MENU = 0x40;
constexpr DWORD OPT_ALWAYS_ON_TOP = 0x80;
constexpr DWORD OPT_HONOUR_AUTO = 0x100;
constexpr DWORD OPT_WEB_SERVER = 0x200;

// The network interface that searches for satellites; empty: the first usable one.
extern QString g_strSatelliteInterface;
