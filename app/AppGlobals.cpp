#include "app/AppGlobals.h"

QString g_strProgramFolder;
QString g_strDataFolder;
QString g_strConfigFile;
BOOL g_bConfigPicked = 0;
DWORD g_dwGuidanceDone = 0;
CDynamicLibrary* g_hIconPack = nullptr;
