#include "platform/Settings.h"

int g_nZoneDelay = 250;
int g_nWebPort = 80;
int g_nFuzz = 8;
int g_nMinSleep = 60;
DWORD g_dwOptions = 0;
BOOL g_bNoGDIPlusRendering = 0;
QString g_strCfgOverride;
