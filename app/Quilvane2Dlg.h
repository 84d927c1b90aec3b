#pragma once
// The program's main window: the device tabs, the status line with its send and receive lamps, the tray
// icon and the small register of open modal dialogs. The object lives from before the window's start to
// after its end; the window itself (CMainDialogWindow) exists between Create and DestroyWindow and receives
// the numbered messages of other threads (MessageTarget).
#include "app/AppShell.h"
#include "app/ClickSink.h"
#include "app/PowerEvents.h"
#include "app/ReceivedSignals.h"
#include "app/RemoteTriggers.h"
#include "app/Scheduler.h"
#include "app/WakeTimer.h"
#include "drivers/IRSignal.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CButtonKit;
class CClickDelayUserButton;
class CConfiguration;
class CFileModalDialog;
class IAutomationServer;
class CGuidance;
class IGuidanceSite;
class CIRDevice;
class CMainDialogWindow;
class CMessageTarget;
class CObject;
class CSessionEndWatcher;
class CSleepInhibitor;
class IConfigurationStore;
class ITrayIcon;
class ISatelliteSender;
class IWebInterface;
class CStatusReportDialog;
class CQuilvaneButton;
class CUserButton;
class QDialog;
class QEventLoop;
class QFile;
class QImage;
class QTimer;
class QWidget;

class CQuilvane2Dlg : public IMainWindow, private ISchedulerHost, private IPowerHost, private IClickSinkHost
{
public:
    static constexpr UINT IDD = 110;
    static constexpr int kRegisteredDialogSlots = 4;

    CQuilvane2Dlg();
    ~CQuilvane2Dlg() override;
    CQuilvane2Dlg(const CQuilvane2Dlg&) = delete;
    CQuilvane2Dlg& operator=(const CQuilvane2Dlg&) = delete;

    // Seams: the configuration and its devices (owned; the configuration file's by default); the tray icon of the
    // desktop by default; whether programs are still connected through the object model (none by default).
    void SetConfigurationStore(std::unique_ptr<IConfigurationStore> store);
    // The configuration, for readers on the user-interface thread; null before one is set.
    IConfigurationStore* GetConfigurationStore() const { return m_pStore.get(); }
    void SetTrayIconFactory(std::function<std::unique_ptr<ITrayIcon>()> factory);
    void SetRemoteUsersQuery(std::function<bool()> query);
    // The object model on the session bus, made at the end of the start; without a factory there is none.
    // Without a remote users query set, its clients are the remote users.
    void SetAutomationServerFactory(std::function<std::unique_ptr<IAutomationServer>(CQuilvane2Dlg&)> factory);
    IAutomationServer* AutomationServer() const { return m_pAutomation.get(); }
    // The wall clock of the scheduler, seconds since 1970 UTC; the system's by default.
    void SetWallClock(std::function<qint64()> now);
    // The bus that logind's sleep lock is asked on while a slot listens; empty (the default) for the system bus.
    void SetSystemBusAddress(const QString& address) { m_strSystemBus = address; }
    // The built-in web server, made at the start when OPT_WEB_SERVER is set; without a factory there is none.
    void SetWebInterfaceFactory(std::function<std::unique_ptr<IWebInterface>(CQuilvane2Dlg&)> factory);
    IWebInterface* WebInterface() const { return m_pWebInterface.get(); }
    // The satellite send behind "Send To Satellite", made at its first use; without a factory there is none.
    void SetSatelliteSenderFactory(std::function<std::unique_ptr<ISatelliteSender>(CQuilvane2Dlg&)> factory);
    // UM_SATELLITE_STATUS: a line in the satellite status window; -1 when that window is not open.
    LRESULT OnSatelliteStatus(UINT id, LPARAM value);
    // A state button's change, for browsers following it while the web server runs.
    void NotifyStateChange(CQuilvaneButton* object, BOOL bState);

    // Builds the window and runs its start (OnInitDialog). FALSE when the start ended the program.
    BOOL Create();
    // Create, then the window's modal loop until ExitProgram ends it.
    void DoModal() override;
    void Restore() override;
    void DestroyWindow() override;
    // Ends the modal loop, after which the exit runs as at the end of the session; during the window's start
    // the exit follows the start, and outside both it runs at once.
    void EndSession() override;
    // The window while it exists, else null; its message target likewise.
    QDialog* GetWindow() const;
    CMessageTarget* MessageTarget() const;
    // The program has been ended (ExitProgram ran to its end).
    bool IsEnded() const { return m_bEnded; }

    // The registers of buttons acting on received codes and of buttons clicked by GUID.
    CReceivedSignals& ReceivedSignals() { return m_receivedSignals; }
    CRemoteTriggers& RemoteTriggers() { return m_remoteTriggers; }
    // Delayed clicks and time triggers, ticking on TIMER_SCHEDULER.
    CScheduler& Scheduler() { return m_scheduler; }
    // The timer that wakes the machine for the next due click while it stands by.
    const CWakeTimer& WakeTimer() const { return m_wakeTimer; }
    // A new delay step of delaySeconds for a macro, kept with the configuration's other steps; null without a
    // configuration.
    CClickDelayUserButton* CreateClickDelayButton(qint64 delaySeconds);
    // Points the drivers of slots that have a type and a receive mode at this window, the others at nobody.
    BOOL UpdateListenState() override;

    // One numbered message, on the user-interface thread; the result is the handler's.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A command of the menus (wParam the id, compared whole); FALSE when it is not one handled here.
    // IDCANCEL is taken and ignored, so Escape never closes the window.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // UM_SELECT_TAB: a tab by index, or by a step that wraps both ways. 1 for an index past the last tab.
    LRESULT OnSelectTab(int nIndexOrStep, BOOL bRelative);
    // The help text of a menu item in the status line (none: the state text); flags 0xFFFF: the menu closed.
    void ShowMenuHelp(UINT id, UINT flags);
    // An accelerator's command, as the system hands it on: an item of the system menu as WM_SYSCOMMAND, any
    // other as WM_COMMAND; nothing for a greyed item, nor for a command outside the system menu while the
    // window is minimised.
    void TranslateAccelerator(UINT command);
    // Enables the menu items by mode and current device.
    void UpdateMenuState();

    BOOL OnInitDialog();
    // Ends the program; with bNoAsk FALSE, connected remote users are asked about first. Returns the answer
    // that kept the program running, else 0. Asked from under windows that run loops of their own over the
    // modal loop, it closes them as cancelled, returns 0 and runs once their loops have unwound.
    int ExitProgram(BOOL bNoAsk);
    // Ends every registered dialog with IDCANCEL, finishes a waiting click sink and leaves Learn Mode;
    // TRUE when Learn Mode was on.
    BOOL CloseDialogsAndLeaveLearnMode() override;
    // Keeps the register of open modal dialogs; the slot used, or kRegisteredDialogSlots when the dialog
    // was neither found nor placed. While any slot is taken the open property sheet is disabled.
    int RegisterModalDialog(QWidget* pDlg, BOOL bOpen);
    void ResetDevices();
    // The button kit's window while Learn Mode is on, else null.
    CButtonKit* GetButtonKit() const;
    // The one dialog waiting for a clicked object (null: none waits any more); FALSE with a beep when another
    // already waits. The button kit is disabled while one waits.
    BOOL SetClickSink(CQuilvaneSETDialog* sink) { return m_clickSink.SetClickSink(sink); }
    // Switches Learn Mode; turning it on asks for the password when one is set, turning it off saves the
    // configuration. TRUE when Learn Mode was on before.
    BOOL SetLearnMode(BOOL bOn);
    // The property sheet opened (the running sheet) or closed (null): the menus, the state text and the tips
    // follow it.
    void SetActivePropSheet(QWidget* sheet);

    // The status line: the text until the time-out (0: until the next message), then the state text.
    void ShowStatusMessage(const QString& text, int timeoutMs, BOOL bBeep);
    void ShowStatusMessageId(UINT id, int timeoutMs, BOOL bBeep) override;
    BOOL ShowTrayIcon(BOOL bShow);
    BOOL IsInTray() const { return m_nidTray.hWnd != nullptr; }
    void SetTopmost(BOOL bOn);
    // "Program Options...": the options dialog, then the restart it asks for.
    void RunProgramOptions();
    // "Print": mode 0 the reference card, 1 the time trigger report, every device in tab order.
    void PrintTriggers(int nMode);
    // The buttons under object that the document lists (mode 0: a received-signal or key trigger; mode 1: a
    // time trigger), added to list in its order (InsertButtonSorted); returns how many were added.
    static int CollectTriggerButtons(int nMode, QList<CUserButton*>& list, CObject* object);
    // Icon and bitmap buttons after all others; each part by label, case counting, a new one after equal labels.
    static void InsertButtonSorted(QList<CUserButton*>& list, CUserButton* button);
    // Sizes the panel to cx by cy dialog units (0, 0: measures only) and grows the window to fit.
    void SetPanelSize(int cx, int cy);
    // Removes or restores the menu bar, the window's height following; returns the previous state.
    BOOL SetMenuHidden(BOOL bHide);

    // The tab strip: one tab per device in device order, less the devices hidden outside Learn Mode.
    // Inserts the tabs of devices that have none in their places and, outside Learn Mode, removes those of
    // hidden devices; bKeepSelection keeps the selected device selected, else the saved index is selected.
    void RebuildTabs(BOOL bKeepSelection);
    // Selects the tab (clamped to the tabs there are) and makes its device current; returns the index used.
    int SelectTab(int index);
    // The tab of a device, or of the device holding a button or group; the first tab when it has none.
    void SelectTabOf(CObject* object);
    void InsertDeviceTab(CIRDevice* device, int index);
    CIRDevice* GetTabDevice(int index) const;
    int GetSelectedTab() const;
    CIRDevice* GetCurrentDevice() const { return m_pCurrentDevice; }
    // The devices in tab order; null outside 0..count-1.
    CIRDevice* GetDevice(int index) const;
    // 0 when the object is no device of the configuration.
    int GetDeviceIndex(CObject* device) const;
    int GetDeviceCount() const;
    // A copy of the configuration's icon of that code and size index; null when there is none. Any thread.
    QImage GetIcon(int nCode, int nSizeIndex) const;

    // The program's signal clipboard (the learned signal), kept for the window's life.
    CIRSignal* GetLearnedSignal() { return &m_sigLearned; }
    // Copies that part of pSrc and its name into the clipboard; null empties the part.
    void SetLearnedSignal(const CIRSignal* pSrc, int nPart)
    {
        if (pSrc)
            m_sigLearned.CopyFrom(pSrc, nPart);
        else
            m_sigLearned.Clear(nPart);
    }

    // Places a dialog beside the main window, clear of it and of the button kit (DockedDialogPosition), and of
    // the open property sheet where there is room.
    void DockDialogBeside(QWidget* pDlg);
    // The same beside the main window's frame given (one just moved, before the window system has it there).
    // Where no side has room, the main window and the kit move over to make it where the screen allows.
    void DockDialogBeside(QWidget* pDlg, const QRect& main);
    // Moves the main window and the shown kit (unless it is the dialog placed) sideways.
    void MoveWindowsBy(int dx, const QWidget* pDlg);
    // Moves a dialog so that its window system's frame starts there, also before it is framed.
    void MoveFrameTo(QWidget* pDlg, QPoint frameTopLeft) const;
    // A dialog's size with the window system's frame, also before it is first shown.
    QSize DialogFrameSize(QWidget* pDlg) const;
    // The main window's decorations, which stand in for the frame of a dialog the window manager has not framed.
    QMargins StandInFrameMargins() const;
    // Places a dialog below the anchor (screen coordinates), centred on its right edge, kept in the work area;
    // when told, beside the main window where that place lies over the main window or the kit.
    void PositionDialogAt(QWidget* pDlg, const RECT& rcAnchor, bool bClearOfWindows = false);
    // Whether a dialog's frame there would lie over the main window or the shown button kit.
    bool CoversMainWindowOrKit(const QWidget* pDlg, const QRect& frame) const;
    // PositionDialogAt below the left half of the tab strip's top.
    void PositionViewerDialog(QWidget* pDlg);
    // The main window's place, kept in the settings between runs.
    void RestoreWindowPlace();
    void SaveWindowPlace();

    // Window timers by id (TIMER_...); a running timer delivers WM_TIMER with its id until killed.
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);
    bool IsTimerRunning(UINT id) const;
    int GetTimerPeriod(UINT id) const;

    // User guidance: what the user did (event, value) for the tips' state machine; SetGuidance switches it
    // with the option and the menu item's check mark.
    void OnGuidanceEvent(int event, int value);
    void SetGuidance(BOOL bOn);
    const CGuidance* Guidance() const { return m_pGuidance.get(); }
    // Replaces the window's guidance site, where the tips point and the balloon they show (tests).
    void SetGuidanceSite(std::unique_ptr<IGuidanceSite> site);

    // The first device in tab order whose name (less CR, LF and tab) is exactly the text.
    BOOL FindDeviceByName(const QString& name, CIRDevice*& device) const;
    // The references to target over all devices, each reported to the callback.
    int CountReferences(CObject* target, const std::function<void(CObject*, UINT)>& report) const;
    // The program that opens the file: 1 the file (or a link's target) is itself an executable, 0 the program
    // associated with its type was found, -1 a link cannot be resolved, -3 the type has no association, -4 the
    // association gives no executable. The last error holds the last step's code; program is written only
    // for 1 and 0. The path keeps its case.
    static int GetProgramForFile(const QString& file, QString& program);
    // A symbolic link or .desktop file replaced by its target; 0, else the error code with the path unchanged.
    static DWORD ResolveShortcut(QString& path);
    // Into the configuration's custom colours; FALSE for black, white, a colour already there, a full table,
    // or without the configuration file's store.
    BOOL AddCustomColor(COLORREF color);
    // The configuration's sixteen custom colours, which the colour choosers offer and keep for the run; null
    // without the configuration file's store.
    COLORREF* GetCustomColors();
    // Passed to the application's help.
    void WinHelp(DWORD data, UINT command);

    BOOL m_bListening = false; // some dongle slot listens
    int m_nBottomMargin = 5;   // window bottom minus the lamps' bottom edge
    QString m_strStatus;       // the status line's text
    RECT m_rcPropSheet;        // last screen rectangle of the property sheet

    QPoint m_ptPropSheetClient; // and where its client area was: a new window is placed by its client area
    QHash<QString, QPoint> m_tabbedSheetPlaces; // where each tabbed sheet's client area was left, by caption

private:
    // The scheduler's view of the window.
    qint64 CurrentTime() override;
    BOOL IsButtonOwned(CObject* object) override;
    void PostRunButtonAction(WORD code, CObject* object) override;
    void ReportTriggerFired(CUserButton* button) override;
    void SetSchedulerTimer(UINT waitMs) override;
    // Stand-by and resume.
    void CloseDongleSlot(int slot, BOOL bKeepCM11A) override;
    void OpenDongleSlot(int slot, BOOL bResume) override;
    void Redraw() override;
    void WatchPowerAndClock();
    void StopListening();
    // logind's sleep lock held exactly while a slot listens.
    void KeepAwakeWhileListening();
    LRESULT OnPowerBroadcast(WPARAM event);
    void OnScheduleChanged();
    // The schedule views open: told to refill after every change of the schedule.
    void RefreshScheduleView() override;
    void RunViewer(UINT id);

    // The tray record: the icon's id, callback and tip; hWnd is the window while the icon is shown.
    struct TRAY_RECORD {
        UINT uID;
        UINT uCallbackMessage;
        QString szTip;
        CMessageTarget* hWnd = nullptr;
    };

    bool LoadConfigurationFile();
    bool OpenConfigurationFile(QFile& file);
    // reason: the file and what is wrong with it.
    void ReportDamagedConfiguration(const QString& reason);
    void EndWithoutSaving();
    void OpenDongleSlots();
    void ApplyWindowOptions();
    void StartWebServer();
    void StopWebServer();
    void StartAutomation();
    void StopAutomation();
    bool RemoteUsersConnected() const;
    void SendToSatellites();
    void StopSatelliteSend();
    void SaveSettingsAtExit();
    void EndModalLoop();
    bool DeferExitPastOpenWindows(BOOL bNoAsk);
    bool RunDeferredExit();
    void InstallAccelerators();
    void EnterLearnMode();
    void LeaveLearnMode();
    // The button kit's side of a waiting dialog.
    void Beep() override;
    void EnableButtonKit(bool bEnable) override;
    void RefreshStatusSoon() override;
    // The kit takes no drag while a dialog waits for a click or a registered dialog is open.
    void UpdateButtonKitEnabled();
    void SetLearnModeCheck(bool bChecked);
    void EnableLearnModeItem(bool bEnable);

    void MeasurePanelTemplate();
    QFont DialogFont(UINT templateId) const;
    void LayOut();

    QList<CIRDevice*>* Devices() const;
    bool IsCommandEnabled(UINT id) const;
    void InsertDevice(bool bCopy);
    void DeleteCurrentDevice();
    void MoveCurrentDevice(int step);
    void RunAboutBox();
    // The property-sheet commands that buttons and groups post with themselves: the object's own handling.
    void RunObjectCommand(UINT id, CQuilvaneButton* object);

    // The files of the File and Setup menus: the current device as a device set, template or signal pak,
    // devices and signals read back from them, user configurations and backups.
    CConfiguration* Configuration() const; // null with another store
    // The prompt under its title, with the help context that its Help button opens while it runs.
    int RunFilePrompt(CFileModalDialog& prompt, const QString& title, DWORD helpId);
    // A chosen file of another extension: the status line says so with a beep (TRUE).
    bool RefuseFileType(const QString& path, const QString& ext);
    // An open prompt in that folder of the data folder; the chosen file of that extension, else empty.
    QString ChooseFileToOpen(const QString& folderName, const QString& ext, const QString& filter, UINT titleId,
                             DWORD helpId);
    void SaveDeviceSet();
    void SaveDeviceTemplate();
    void SaveSignalPak();
    void AddDeviceSetFromFile();
    void BrowseTemplate();
    void InsertDeviceFromTemplate(const QString& path);
    void InsertStockDevice(UINT command);
    void LoadSignalPakFromFile();
    void LoadSignalPak(const QString& path);
    void MakeBackup();
    void RestoreBackup();
    // 1 with name "\UserConfigs\<file>.cfg" when a file was chosen, else 0 with name empty.
    int ChooseUserConfig(BOOL bExisting, QString& name);
    void ChooseExistingConfig();
    void CreateNewConfig(BOOL bCopy);
    void UseDefaultConfig();
    // Tells the user, stores the choice (empty: the default configuration) and ends the program to start again.
    void RestartWithConfig(const QString& cfgOverride);
    // The panel shape (width x 100 / height) the user picks, starting at aspect (0: the default shape); 0 for
    // Cancel.
    int AskPanelAspect(int aspect);
    void RunDongleSetup();
    void RunQuickDeviceCode();
    void OnTabSelChange();
    void ShowHiddenTabsNotice();
    void ShowCurrentPanel();
    void ShowDeviceTabMenu(QPoint globalPos);
    LRESULT OnDeviceChange(WPARAM nEvent, LPARAM pHdr);

    void SetStatusText(const QString& text);
    QString StateText() const;
    void OnTimer(UINT id);
    LRESULT OnFlashIndicator(WPARAM nLamp, LPARAM nMs);
    void UpdateLamp(UINT timerId);
    LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    void OnSysCommand(UINT command);
    void OnLearnModeCommand();
    void HideToTray();
    void ShowFromTray();
    QPoint SlideOffset() const;
    void Slide(QPoint from, QPoint to, std::function<void()> done);

    std::unique_ptr<CMainDialogWindow> m_pWnd;
    std::unique_ptr<IConfigurationStore> m_pStore;
    std::function<std::unique_ptr<ITrayIcon>()> m_trayFactory;
    std::function<bool()> m_remoteUsers;
    std::unique_ptr<ITrayIcon> m_pTray;
    std::unique_ptr<CSessionEndWatcher> m_pSessionEnd;
    std::unique_ptr<CPowerEvents> m_pPowerEvents;
    QString m_strSystemBus;
    std::unique_ptr<CSleepInhibitor> m_pSleepInhibitor; // made when the listening is first decided
    std::function<qint64()> m_wallClock;
    TRAY_RECORD m_nidTray;
    QIcon m_hIcon;
    QList<QFont> m_buttonFonts;
    std::map<UINT, QTimer*> m_timers; // children of the window
    CReceivedSignals m_receivedSignals;
    CRemoteTriggers m_remoteTriggers;
    CWakeTimer m_wakeTimer;
    CScheduler m_scheduler{*this, &m_wakeTimer};
    QPointer<QPropertyAnimation> m_pSlide;
    QPoint m_ptHome;                    // where the window was when it went to the tray
    QEventLoop* m_pLoop = nullptr;      // the modal loop while it runs
    int m_nLoopLevel = 0;               // ... and its depth among the thread's loops
    std::optional<BOOL> m_deferredExit; // an exit's bNoAsk, waiting for the windows over the loop to unwind
    QSize m_szPanelTemplate;            // the panel template's size in dialog units, empty until measured
    QSize m_szPanelPixels;              // ... and in pixels
    CIRDevice* m_pCurrentDevice = nullptr;
    QPointer<CButtonKit> m_pButtonKit;
    CClickSink m_clickSink{*this};
    QPointer<QWidget> m_pHiddenTabsNotice; // shown in the tab area while no tab is
    std::array<QPointer<QWidget>, kRegisteredDialogSlots> m_apRegisteredDialogs;
    bool m_bEnded = false;
    DWORD m_nFileDialogHelpId = 0; // the help context of the open file prompt
    bool m_bStarting = false;      // OnInitDialog runs
    bool m_bEndRequested = false;  // a signal asked for the end
    std::function<std::unique_ptr<IWebInterface>(CQuilvane2Dlg&)> m_webFactory;
    std::unique_ptr<IWebInterface> m_pWebInterface;
    std::function<std::unique_ptr<IAutomationServer>(CQuilvane2Dlg&)> m_automationFactory;
    std::unique_ptr<IAutomationServer> m_pAutomation;
    CIRSignal m_sigLearned;
    std::unique_ptr<IGuidanceSite> m_pGuidanceSite;
    std::unique_ptr<CGuidance> m_pGuidance;
    std::function<std::unique_ptr<ISatelliteSender>(CQuilvane2Dlg&)> m_satelliteFactory;
    std::unique_ptr<ISatelliteSender> m_pSatellite;
    QPointer<CStatusReportDialog> m_pSatelliteStatus;
    bool m_bSatelliteSendEnded = false; // its last status has come
};

// The running main window; null before and after it.
extern CQuilvane2Dlg* g_pMainDlg;

// The dongle setup lives with the editors, which register it here: it runs over the parent and returns TRUE
// when a slot was changed. None registered: "Dongle Setup..." does nothing.
void RegisterDongleSetupDialog(std::function<BOOL(QWidget* parent)> run);
// The program options dialog, which lives with the editors; it returns TRUE when the program must restart for
// the new options. None registered: "Program Options..." does nothing.
void RegisterProgramOptionsDialog(std::function<BOOL(QWidget* parent)> run);
// The window shape dialog, which lives with the editors: the new aspect for the given one, 0 for Cancel. None
// registered: a number prompt asks it.
void RegisterPanelAspectDialog(std::function<int(QWidget* parent, int aspect)> run);
// The quick UEI setup of a device ("Set Device Code..."), which lives above the main window.
void RegisterQuickDeviceCodeDialog(std::function<void(QWidget* parent, CIRDevice* device)> run);
// The device tabs ("Device Properties..."), which live with the editors: TRUE when the device was changed.
void RegisterDevicePropertiesDialog(std::function<BOOL(CIRDevice* device)> run);

// The viewers of the View menu live with the editors, which register each under its command here; the command
// runs it over the main window. An unregistered command does nothing.
void RegisterViewerCommand(UINT id, std::function<void(QWidget* parent)> run);
// The open schedule views (the event schedule, the trigger summary): each gets UM_REFRESH_SCHEDULE posted
// whenever the schedule was rearmed, and when UM_REFRESH_SCHEDULE reaches the main window.
void AddScheduleView(CMessageTarget* view);
void RemoveScheduleView(CMessageTarget* view);
