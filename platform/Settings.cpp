/*
 * Holds the program-wide settings with the values that apply until others are stored, such as web
 * port 8080.
 */
#include "platform/Settings.h"

int g_nZoneDelay = 250;
int g_nWebPort = kDefaultWebPort;
QString g_strWebBindAddress = QStringLiteral("+");
BOOL g_bWebAnySource = 0;
QString g_strWebHostNames;
QString g_strWebSite;
QString g_strSatelliteInterface;
int g_nFuzz = 8;
int g_nMinSleep = 60;
DWORD g_dwOptions = 0;
BOOL g_bNoGDIPlusRendering = 0;
QString g_strCfgOverride;
