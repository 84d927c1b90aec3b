#pragma once
// The program's one application object. It owns the settings and the four dongle slots, reads the constant
// tables and binds the icon pack, and offers the shared services (help, dialog font scale, event log, wait
// box). Start-up and shutdown drive it; other layers reach what they need through globals and interfaces.
#include "app/AppShell.h"
#include "app/LearnModePassword.h"
#include "drivers/DongleSlot.h"
#include "platform/RegistryStore.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class CDynamicLibrary;
class CSessionEndWatcher;
class CSingleInstance;
class CEventLog;
class IDialogMetrics;
class IWaitBoxView;

// Help commands of CQuilvane2App::WinHelp.
constexpr UINT HELP_CONTEXT = 1;
constexpr UINT HELP_FINDER = 11;

// Template of the main window, the one dialog the fit font scale measures.
constexpr UINT IDD_QUILVANE2_DIALOG = 110;

// One accelerator of the main window: a virtual key with its modifier flags, and the command it gives.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// The main window's accelerator table (175): Alt+E the timer event schedule, Alt+L Learn Mode, Alt+X Exit.
std::span<const ACCEL> LoadAccelerators();

class CQuilvane2App
{
public:
    // The program's own resources, where the constant tables live as html/182.html.
    static inline const QString kProgramResources = QStringLiteral(":/");

    CQuilvane2App();
    ~CQuilvane2App();
    CQuilvane2App(const CQuilvane2App&) = delete;
    CQuilvane2App& operator=(const CQuilvane2App&) = delete;

    // The whole life of the program: the command line, tables, settings, the one-instance test, the
    // configuration file's name, libraries, the main window run modally, then the shutdown and, when a
    // command asked for it, a new start with the same command line. commandLine[0] is the program's path.
    // Always FALSE.
    // Start-up failures that end the program leave m_nExitCode at 1; so does a damaged configuration.
    BOOL InitInstance(const QStringList& commandLine);
    // g_strConfigFile = "\\Quilvane.cfg".
    void GetDefaultConfigName();

    // Opens slot nSlot (0 to 3) as its type says and returns its status (0: open or empty). A failure is
    // told in a box that closes itself after 5 s. bResume: the slots are reopened after stand-by.
    DWORD OpenDongleSlot(int nSlot, BOOL bResume);
    // Closes and destroys the slot's driver; with bKeepCM11A a CM11A slot stays open.
    void CloseDongleSlot(int nSlot, BOOL bKeepCM11A);

    // Settings in the registry store. The key is open only between OpenRegistryKey and CloseRegistryKey;
    // LoadSettings and SaveSettings need it open.
    BOOL OpenRegistryKey();
    void CloseRegistryKey();
    BOOL LoadSettings();
    BOOL SaveSettings();
    // Why the last OpenRegistryKey or SaveSettings failed, naming the file.
    const QString& RegistryErrorText() const { return m_strRegistryError; }
    // After a successful open: the "DTypes\<type>" values that replace the type's presets in the slot. Opens
    // and closes the key itself; without a key the presets stay. Nothing there is ever written.
    void LoadDongleTypeOverrides(DONGLE_SLOT& slot);

    // Constant tables. A module is a resource root such as kProgramResources; FALSE when it lacks the
    // tables' resource.
    BOOL LoadBuiltInIconMap(const QString& module);
    BOOL LoadTypeCodeTable(const QString& module);
    // The icon map of a loaded pack; FALSE when the pack holds no HTML resource.
    BOOL LoadPackIconMap(CDynamicLibrary& pack);
    // Loads the icon pack from the program folder into g_hIconPack and reads its map. A missing pack is
    // silent. Returns the warning to show when reading the pack failed, else an empty text.
    QString LoadIconPack();
    void FreeIconPack();

    // Opens the help page at a help context (HELP_CONTEXT) or at its start (HELP_FINDER) in the browser.
    void WinHelp(DWORD data, UINT command);
    // The point size of a dialog's font for the font scale of this run: the main window's is the size chosen
    // or, where the window and the kit beside it would not fit the screen at that size, the largest that fits,
    // and every later dialog gets the same size.
    int ScaleDialogFont(UINT templateId);

    // The event source "Quilvane2"; entries are written only while OPT_EVENT_LOG is set.
    const CEventLog* RegisterAppEventSource();
    void ReportAppEvent(WORD category, DWORD eventId, const QString& text);
    void DeregisterAppEventSource();
    const CEventLog* GetEventSourceHandle() const { return m_hEventSource.get(); }

    // The nesting wait box: a text raises the depth, an empty text lowers it; at depth 0 the box closes.
    // Returns the new depth.
    int ShowWaitMessage(const QString& text);
    int ResetWaitMessage();

    // Seams: where the event source, the wait box's window and the dialog measures come from.
    void SetEventLogFactory(std::function<std::unique_ptr<CEventLog>()> factory);
    void SetWaitBoxFactory(std::function<std::unique_ptr<IWaitBoxView>()> factory);
    // Null: the program's own measures of the screen.
    void SetDialogMetrics(IDialogMetrics* pMetrics);
    // ... the desktop's message boxes, file prompt, beep and processes; the main window; the keystroke engine.
    void SetShell(std::unique_ptr<IAppShell> shell) { m_pShell = std::move(shell); }
    void SetMainWindowFactory(std::function<std::unique_ptr<IMainWindow>()> factory);
    void SetKeyEngine(std::unique_ptr<IKeyEngine> engine) { m_keyEngine = std::move(engine); }
    // ... and the driver of an interface type (null: not recognised); CreateDongleDriver by default.
    void SetDriverFactory(std::function<CBase_IO*(DWORD type)> factory);

    int m_nFittedFontSize = 0; // the main window's font size once it was measured, 0 before
    std::optional<CRegistryKey> m_hRegKey;
    QString m_strRegistryError;
    std::unique_ptr<IWaitBoxView> m_pWaitDialog;
    int m_nWaitDepth = 0;
    DWORD m_nFontScale = 0; // 0..4, this run's dialog font scale
    CLearnModePassword m_learnModePassword;
    std::array<DONGLE_SLOT, kDongleSlotCount> m_aDongleSlots;
    DWORD m_nFontScaleSaved = 0;     // the font scale written back, in effect from the next start
    std::span<const ACCEL> m_hAccel; // the main window's accelerators, loaded at start-up
    DWORD m_dwOSMajorVersion = 0;
    QString m_strTitle = QStringLiteral("Quilvane");  // the main window's title, the key of the one-instance test
    std::unique_ptr<CDynamicLibrary> m_hKeyRecordLib; // null when the key-recording library is missing
    BOOL m_bRestart = false;                          // start the program again after the shutdown
    int m_nExitCode = 0;                              // the process's status: 1 after a failure that ended it
    IMainWindow* m_pMainWnd = nullptr;                // the running main window, null before and after it

private:
    void ReportDongleFailure(int nSlot);
    // The box of a failure that ends the start; the process then ends with status 1.
    void StartupFailure(const QString& text);
    void WatchSessionEnd(CSessionEndWatcher& watcher);
    void SettleDataFolder();
    bool ClaimSingleInstance();
    void ChooseConfigFile(bool bPick);
    void RemoveLeftoverSaves() const;
    void PickConfigFile();
    void StartKeyEngine();
    void RunMainWindowAndShutdown(const QStringList& commandLine);
    void Relaunch(const QStringList& commandLine);
    void LoadLearnModePassword(CRegistryKey& key);
    int ChosenFontSize() const;
    int FitMainWindowFont(int largest);

    std::unique_ptr<CEventLog> m_hEventSource; // set while registered
    std::function<std::unique_ptr<CEventLog>()> m_eventLogFactory;
    std::function<std::unique_ptr<IWaitBoxView>()> m_waitBoxFactory;
    std::unique_ptr<IDialogMetrics> m_pScreenMetrics;
    IDialogMetrics* m_pDialogMetrics;
    std::unique_ptr<CDynamicLibrary> m_iconPack;
    std::unique_ptr<IAppShell> m_pShell;
    std::function<std::unique_ptr<IMainWindow>()> m_mainWindowFactory;
    std::unique_ptr<IKeyEngine> m_keyEngine; // none until the keystroke engine is given
    std::function<CBase_IO*(DWORD type)> m_driverFactory;
    std::unique_ptr<CSingleInstance> m_singleInstance;
};

extern CQuilvane2App theApp;
