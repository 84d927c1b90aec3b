#pragma once
// Program-wide values of the application layer.
#include "platform/WinTypes.h"

#include <QString>

class CDynamicLibrary;

extern QString g_strProgramFolder;   // the folder of the program, set at start-up
extern QString g_strDataFolder;      // the folder of every data file, set at start-up
extern QString g_strConfigFile;      // the configuration file of this run, "\\name.cfg" relative to the data folder
extern BOOL g_bConfigPicked;         // "/pickcfg" chose the configuration file
extern DWORD g_dwGuidanceDone;       // user guidance tips learned, bit n - 1 for tip n; cleared at each start
extern CDynamicLibrary* g_hIconPack; // the loaded icon pack library; null without a pack

class CQuilvaneSETDialog;
class QWidget;

extern BOOL g_bNoSave;                   // the configuration must not be written (a damaged file was found)
extern int g_bLearnMode;                 // 1 while Learn Mode is on
extern CQuilvaneSETDialog* g_pClickSink; // the one dialog waiting for a clicked object, null when none
extern QWidget* g_pActivePropSheet;      // the open property sheet, null when none
extern int g_bModalEditActive;           // a property sheet runs its modal editing
extern BOOL g_bScopeOpen;                // the scope of a received signal shows: received signals are dropped
extern BOOL g_bAutomationStart;          // the bus started the program for a client: the window starts hidden
