#include "app/AppGlobals.h"

QString g_strProgramFolder;
QString g_strDataFolder;
DWORD g_dwGuidanceDone = 0;
CDynamicLibrary* g_hIconPack = nullptr;
