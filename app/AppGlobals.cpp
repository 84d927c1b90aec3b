/*
 * Defines the state the application layer shares, with the values that hold until start-up or a
 * dialog sets them.
 */
#include "app/AppGlobals.h"

QString g_strProgramFolder;
QString g_strDataFolder;
QString g_strConfigFile;
BOOL g_bConfigPicked = 0;
DWORD g_dwGuidanceDone = 0;
CDynamicLibrary* g_hIconPack = nullptr;
BOOL g_bNoSave = 0;
int g_bLearnMode = 0;
CQuilvaneSETDialog* g_pClickSink = nullptr;
QWidget* g_pActivePropSheet = nullptr;
int g_bModalEditActive = 0;
BOOL g_bScopeOpen = 0;
BOOL g_bAutomationStart = 0;
