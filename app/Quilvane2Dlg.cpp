// The main window's life: its start in order, the register of open modal dialogs, Learn Mode's switch
// and every way to its end.
#include "app/Quilvane2Dlg.h"

#include "app/AppGlobals.h"

#include "app/AutomationService.h"
#include "app/Configuration.h"
#include "app/DialogPlacement.h"
#include "app/GetPasswordDialog.h"
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/ProgramEnd.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/QuilvaneSETDialog.h"
#include "app/SatelliteSender.h"
#include "app/SleepInhibitor.h"
#include "app/SystemTrayIcon.h"
#include "app/TabCtrlDyn.h"
#include "app/WebInterface.h"
#include "app/WindowFrame.h"
#include "drivers/Base_IO.h"
#include "drivers/Serial_IO.h"
#include "panels/ButtonFonts.h"
#include "panels/ButtonKit.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/QuilvaneButton.h"
#include "panels/TipText.h"
#include "platform/Archive.h"
#include "platform/Folders.h"
#include "platform/MessageLayer.h"
#include "platform/ProcessPriority.h"
#include "platform/ResString.h"
#include "platform/SessionEnd.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

CQuilvane2Dlg* g_pMainDlg = nullptr;

namespace
{

constexpr UINT IDS_CONFIG_CORRUPTED = 2002;
constexpr UINT IDS_REMOTE_USERS = 2073;
constexpr UINT IDS_TRAY_TIP = 2144;
constexpr UINT IDS_FETCHING_CONFIG = 2145;
constexpr UINT IDS_INIT_COMPLETE = 2146;
constexpr UINT IDS_NEW_DEVICE = 2151;
constexpr DWORD kDialogHelpBase = 0x20000; // help context of a window: this plus its template id
constexpr int kStartMessageMs = 3000;
constexpr int kMinimizeAtStartMs = 1000;
constexpr qsizetype kMaxTrayTip = 127;

// The name with its last n characters replaced by suffix.
QString ReplaceTail(const QString& name, qsizetype n, const QString& suffix)
{
    return name.left(std::max<qsizetype>(0, name.size() - n)) + suffix;
}

} // namespace

CQuilvane2Dlg::CQuilvane2Dlg()
    : m_rcPropSheet{}, m_pStore(std::make_unique<CConfiguration>([this](int cx, int cy) { SetPanelSize(cx, cy); })),
      m_trayFactory([] { return std::make_unique<CSystemTrayIcon>(); }),
      m_nidTray{kTrayIconId, UM_TRAY_NOTIFY, LoadResString(IDS_TRAY_TIP).left(kMaxTrayTip)},
      m_hIcon(QStringLiteral(":/icons/IDI_AAMAINICON.svg"))
{
    g_pMainDlg = this;
    if (auto* config = dynamic_cast<CConfiguration*>(m_pStore.get())) {
        config->SetRegisters({&m_receivedSignals, &m_remoteTriggers, &m_scheduler, this, &theApp.m_aDongleSlots});
        // The load holds the window's thread, where the signal would be read only after it.
        config->SetLoadStopPoll(&CSessionEndWatcher::EndSignalled);
    }
}

CQuilvane2Dlg::~CQuilvane2Dlg()
{
    StopWebServer(); // its request thread may be waiting for the window
    StopAutomation();
    DestroyWindow();
    m_pStore.reset(); // its buttons may still reach the registers while they go
    if (g_pButtonFonts == &m_buttonFonts)
        g_pButtonFonts = nullptr;
    SetKitGhostSource({});
    if (g_pMainDlg == this)
        g_pMainDlg = nullptr;
}

void CQuilvane2Dlg::SetConfigurationStore(std::unique_ptr<IConfigurationStore> store)
{
    m_pStore = std::move(store);
}

void CQuilvane2Dlg::SetTrayIconFactory(std::function<std::unique_ptr<ITrayIcon>()> factory)
{
    m_trayFactory = std::move(factory);
}

void CQuilvane2Dlg::SetRemoteUsersQuery(std::function<bool()> query)
{
    m_remoteUsers = std::move(query);
}

BOOL CQuilvane2Dlg::Create()
{
    m_pWnd = std::make_unique<CMainDialogWindow>(*this);
    SetFlashIndicatorWindow(m_pWnd->Target());
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    QObject::connect(tabs, &QTabWidget::currentChanged, m_pWnd.get(), [this] { OnTabSelChange(); });
    tabs->onContextMenu = [this](QPoint at) { ShowDeviceTabMenu(at); };
    // The application watches the signals for its whole run; a window started without it watches them itself.
    m_pSessionEnd = std::make_unique<CSessionEndWatcher>();
    QObject::connect(m_pSessionEnd.get(), &CSessionEndWatcher::Ending, m_pWnd.get(), [this] {
        BeginProgramEnd();
        EndSession();
    });
    InstallAccelerators();
    WrapWidgetTips(m_pWnd.get());
    WatchPowerAndClock();
    // The desktop's session manager asks before a log-out; Learn Mode refuses it when the manager lets us.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, m_pWnd.get(), [this](QSessionManager& manager) {
        if (!OnMessage(WM_QUERYENDSESSION, 0, 0) && manager.allowsInteraction()) {
            manager.cancel();
            manager.release();
        }
    });
    m_bStarting = true;
    OnInitDialog();
    m_bStarting = false;
    if (m_bEndRequested && !m_bEnded)
        ExitProgram(true);
    return !m_bEnded;
}

// A loop of its own rather than the dialog's: hiding the window in the tray must not end it. A loop that
// ends without ExitProgram (the session manager quitting the application) still ends the program in order.
void CQuilvane2Dlg::DoModal()
{
    if (!m_pWnd && !Create())
        return;
    if (m_bEnded)
        return;
    RestoreWindowPlace();
    if (!g_bAutomationStart)
        m_pWnd->show();
    QEventLoop loop;
    m_pLoop = &loop;
    m_nLoopLevel = QThread::currentThread()->loopLevel() + 1;
    do {
        loop.exec();
    } while (RunDeferredExit());
    m_pLoop = nullptr;
    if (!m_bEnded)
        ExitProgram(true);
}

// True when the program runs on after the exit that waited for the windows (the remote users were kept).
bool CQuilvane2Dlg::RunDeferredExit()
{
    if (m_bEnded || m_bEndRequested || !m_deferredExit)
        return false;
    const BOOL bNoAsk = *m_deferredExit;
    m_deferredExit.reset();
    ResetProgramEnd(); // the exit's own question may be asked again
    ExitProgram(bNoAsk);
    return !m_bEnded && !m_bEndRequested;
}

void CQuilvane2Dlg::Restore()
{
    if (!m_pWnd)
        return;
    OnMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    m_pWnd->raise();
    m_pWnd->activateWindow();
}

void CQuilvane2Dlg::EndSession()
{
    if (m_bEnded)
        return;
    m_bEndRequested = true;
    if (m_pLoop)
        m_pLoop->exit();
    else if (!m_bStarting)
        ExitProgram(true);
}

void CQuilvane2Dlg::DestroyWindow()
{
    if (!m_pWnd)
        return;
    SetFlashIndicatorWindow(nullptr);
    ShowTrayIcon(false);
    m_pSessionEnd.reset();
    m_pPowerEvents.reset();
    StopSatelliteSend(); // its thread posts to the window and reads the configuration
    StopListening();     // the drivers' threads post to the window
    m_timers.clear();
    m_pWnd.reset();
}

QDialog* CQuilvane2Dlg::GetWindow() const
{
    return m_pWnd.get();
}

CMessageTarget* CQuilvane2Dlg::MessageTarget() const
{
    return m_pWnd ? m_pWnd->Target() : nullptr;
}

// The schedule view's refresh and button deletion are not handled here yet: nothing sends them so far.
LRESULT CQuilvane2Dlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_RUN_BUTTON_ACTION:
        if (CQuilvaneButton* object = ClickableFromHandle(lParam))
            object->Click(CLICK_DIRECT, WORD(wParam), 0);
        return 0;
    case UM_SIGNAL_RECEIVED:
        m_receivedSignals.Receive(reinterpret_cast<DONGLE_SLOT*>(lParam));
        return 0;
    case UM_CLICK_BUTTON_GUID:
        return lParam ? m_remoteTriggers.Run(reinterpret_cast<const BYTE*>(lParam)) : 0;
    case UM_SCHEDULE_CHANGED:
        OnScheduleChanged();
        return 0;
    case UM_REFRESH_SCHEDULE:
        RefreshScheduleView();
        return 0;
    case UM_BUTTONKIT_DROP:
        if (m_pCurrentDevice)
            m_pCurrentDevice->BuildFromTemplate();
        DeleteButtonKitGhosts(); // no device to build them
        return 0;
    case UM_SATELLITE_STATUS:
        return OnSatelliteStatus(UINT(wParam), lParam);
    case WM_TIMECHANGE:
        m_scheduler.ScheduleNextWakeup(0);
        return 0;
    case WM_POWERBROADCAST:
        return OnPowerBroadcast(wParam);
    case UM_SELECT_TAB:
        return OnSelectTab(int(wParam), lParam == 1);
    case UM_FLASH_INDICATOR:
        return OnFlashIndicator(wParam, lParam);
    case UM_TRAY_NOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_TIMER:
        OnTimer(UINT(wParam));
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(UINT(wParam));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_CLOSE:
        ExitProgram(false);
        return 0;
    case WM_QUERYENDSESSION:
        return !g_bLearnMode;
    case WM_ENDSESSION:
        if (wParam)
            ExitProgram(true);
        return 0;
    case WM_DEVICECHANGE:
        return OnDeviceChange(wParam, lParam);
    case WM_HELP:
        // The Help button of an open file prompt asks for that prompt's page.
        theApp.WinHelp(m_nFileDialogHelpId ? m_nFileDialogHelpId : kDialogHelpBase + IDD, HELP_CONTEXT);
        return true;
    case WM_THEMECHANGED:
        SelectTab(GetSelectedTab());
        m_pWnd->update();
        return 0;
    default:
        return 0;
    }
}

BOOL CQuilvane2Dlg::OnInitDialog()
{
    m_pWnd->setWindowTitle(theApp.m_strTitle);
    // Every window without an icon of its own shows the program's, message boxes among them.
    QGuiApplication::setWindowIcon(m_hIcon);
    m_pWnd->setFont(DialogFont(IDD));
    m_buttonFonts = MakeButtonFonts(m_pWnd->font());
    g_pButtonFonts = &m_buttonFonts;
    std::srand(unsigned(std::time(nullptr)));
    MeasurePanelTemplate();
    // Kit groups of older files are laid out again while they load.
    InstallKitGhostSource([this] { return DialogFont(IDD_BUTTON_KIT); });
    if (g_dwOptions & OPT_TRAY_ICON)
        ShowTrayIcon(true);
    g_nConfigVersion = -1;
    ShowStatusMessageId(IDS_FETCHING_CONFIG, kStartMessageMs, false);
    if (!LoadConfigurationFile())
        return true; // the program has ended: the file was damaged, or the end was asked for meanwhile
    ResetDevices();
    m_scheduler.ScheduleNextWakeup(0); // the loaded buttons' time triggers are listed now
    OpenDongleSlots();
    StartWebServer();
    RebuildTabs(false);
    ApplyWindowOptions();
    if (g_dwOptions & OPT_USER_GUIDANCE)
        SetGuidance(true);
    StartAutomation();
    RaiseProcessPriority();
    return true;
}

// false when the file that opened could not be used.
bool CQuilvane2Dlg::LoadConfigurationFile()
{
    if (!m_pStore)
        return true;
    QFile file;
    if (!OpenConfigurationFile(file)) {
        m_pStore->BuildIconLists();
        m_pStore->AppendNewDevice(LoadResString(IDS_NEW_DEVICE));
        m_pStore->SetSelectedTab(0);
        return true;
    }
    try {
        m_pStore->LoadConfiguration(file);
    } catch (const CArchiveStopped&) {
        EndWithoutSaving();
        return false;
    } catch (const std::exception& error) {
        file.close();
        ReportDamagedConfiguration(file.fileName() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return false;
    }
    file.close();
    if (CSessionEndWatcher::EndSignalled()) { // at the load's end
        EndWithoutSaving();
        return false;
    }
    m_pStore->RenameConfiguration();
    return g_nConfigVersion != -1;
}

// An end asked for while the configuration loaded: the file stays as it was, neither moved aside nor written
// over by what was loaded of it, and the program ends at once.
void CQuilvane2Dlg::EndWithoutSaving()
{
    g_bNoSave = true;
    BeginProgramEnd();
    ExitProgram(true);
}

// The configuration's name, then its saved copies, then the default name when the name was not the default.
bool CQuilvane2Dlg::OpenConfigurationFile(QFile& file)
{
    const auto open = [&file](const QString& name) {
        file.setFileName(JoinPath(g_strDataFolder, name));
        return file.open(QIODevice::ReadOnly);
    };
    const QString name = g_strConfigFile;
    if (open(name) || open(ReplaceTail(name, 3, QStringLiteral("SAVcfg"))) ||
        open(ReplaceTail(name, 4, QStringLiteral("SAV.cfg"))))
        return true;
    theApp.GetDefaultConfigName();
    if (g_strCfgOverride.isEmpty() && !g_bConfigPicked)
        return false;
    g_strCfgOverride.clear();
    return open(g_strConfigFile);
}

// The file goes aside as the BADcfg copy, nothing is saved, and the program ends; the next start finds the
// SAVcfg copy. Nothing may be saved from the moment the box is up: a signal may end the program under it.
void CQuilvane2Dlg::ReportDamagedConfiguration(const QString& reason)
{
    g_nConfigVersion = -1;
    g_bNoSave = true;
    theApp.m_nExitCode = 1;
    m_pStore->RenameConfiguration();
    theApp.ResetWaitMessage();
    Prompts().MessageBox(LoadResString(IDS_CONFIG_CORRUPTED) + QStringLiteral("\n\n") + reason, theApp.m_strTitle,
                         MB_OK | MB_ICONSTOP);
    ExitProgram(true);
}

void CQuilvane2Dlg::OpenDongleSlots()
{
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        theApp.OpenDongleSlot(slot, false);
    UpdateListenState();
    theApp.ResetWaitMessage();
    ShowStatusMessageId(IDS_INIT_COMPLETE, kStartMessageMs, false);
}

void CQuilvane2Dlg::ApplyWindowOptions()
{
    if (g_dwOptions & OPT_MINIMIZE_AT_START)
        SetTimer(TIMER_MINIMIZE, kMinimizeAtStartMs);
    const QLabel* lamp = m_pWnd->ReceiveLamp();
    m_nBottomMargin = m_pWnd->frameGeometry().bottom() - m_pWnd->mapToGlobal(lamp->geometry().bottomLeft()).y();
    if (g_dwOptions & OPT_HIDE_MENU)
        SetMenuHidden(true);
    if (g_dwOptions & OPT_ALWAYS_ON_TOP)
        SetTopmost(true);
}

void CQuilvane2Dlg::ResetDevices()
{
    if (m_pStore)
        m_pStore->ResetDevices();
}

int CQuilvane2Dlg::ExitProgram(BOOL bNoAsk)
{
    if (DeferExitPastOpenWindows(bNoAsk))
        return 0;
    if (!CloseDialogsAndLeaveLearnMode() && m_pStore)
        m_pStore->SaveConfiguration(true); // leaving Learn Mode has saved already
    if (!bNoAsk && RemoteUsersConnected()) {
        const int answer =
            Prompts().MessageBox(LoadResString(IDS_REMOTE_USERS), theApp.m_strTitle, MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return answer;
    }
    StopWebServer();
    StopAutomation();
    OnGuidanceEvent(GUIDE_SWITCH, 1);
    for (const auto& [id, timer] : m_timers)
        timer->stop();
    ShowTrayIcon(false);
    SaveSettingsAtExit();
    theApp.ResetWaitMessage();
    EndModalLoop();
    return 0;
}

// Windows of the program that run loops of their own over the main window's (a key reached the main window
// through one of them) close as cancelled, and the exit runs once their loops have unwound: saved before, the
// configuration would keep what the cancelled windows undo on their way out.
bool CQuilvane2Dlg::DeferExitPastOpenWindows(BOOL bNoAsk)
{
    if (!m_pLoop || QThread::currentThread()->loopLevel() <= m_nLoopLevel)
        return false;
    m_deferredExit = bNoAsk;
    BeginProgramEnd(); // and no window opens while they unwind
    m_pLoop->exit();
    return true;
}

// Nobody is left to answer a box: a failure is said on stderr only.
void CQuilvane2Dlg::SaveSettingsAtExit()
{
    bool bSaved = theApp.OpenRegistryKey();
    if (bSaved) {
        SaveWindowPlace();
        bSaved = theApp.SaveSettings();
    }
    theApp.CloseRegistryKey();
    if (!bSaved)
        std::fprintf(stderr, "Quilvane2: the settings were not saved: %s\n",
                     qUtf8Printable(theApp.RegistryErrorText()));
}

void CQuilvane2Dlg::EndModalLoop()
{
    m_bEnded = true;
    if (m_pWnd)
        m_pWnd->hide();
    if (m_pLoop)
        m_pLoop->exit();
}

BOOL CQuilvane2Dlg::CloseDialogsAndLeaveLearnMode()
{
    const auto dialogs = m_apRegisteredDialogs; // ending one unregisters it
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (auto* modal = qobject_cast<QDialog*>(dialog.data()))
            modal->done(IDCANCEL);
    }
    if (g_pClickSink)
        g_pClickSink->FinishSet();
    return SetLearnMode(false);
}

int CQuilvane2Dlg::RegisterModalDialog(QWidget* pDlg, BOOL bOpen)
{
    auto slot = std::find(m_apRegisteredDialogs.begin(), m_apRegisteredDialogs.end(), pDlg);
    if (bOpen && pDlg && slot == m_apRegisteredDialogs.end())
        slot = std::find(m_apRegisteredDialogs.begin(), m_apRegisteredDialogs.end(), nullptr);
    int used = kRegisteredDialogSlots;
    if (pDlg && slot != m_apRegisteredDialogs.end()) {
        *slot = bOpen ? pDlg : nullptr;
        used = int(slot - m_apRegisteredDialogs.begin());
    }
    const bool bAnyOpen = std::any_of(m_apRegisteredDialogs.begin(), m_apRegisteredDialogs.end(),
                                      [](const QPointer<QWidget>& dialog) { return !dialog.isNull(); });
    if (g_pActivePropSheet)
        g_pActivePropSheet->setEnabled(!bAnyOpen);
    UpdateButtonKitEnabled();
    OnGuidanceEvent(GUIDE_MODAL, bAnyOpen ? 1 : 0);
    return used;
}

BOOL CQuilvane2Dlg::SetLearnMode(BOOL bOn)
{
    const BOOL bWasOn = g_bLearnMode != 0;
    if (bOn && !bWasOn)
        EnterLearnMode();
    else if (!bOn && bWasOn)
        LeaveLearnMode();
    ShowStatusMessage(QString(), 10, false); // the state text names the mode
    UpdateMenuState();
    return bWasOn;
}

void CQuilvane2Dlg::SetActivePropSheet(QWidget* sheet)
{
    g_pActivePropSheet = sheet;
    OnGuidanceEvent(GUIDE_PROP_SHEET, sheet ? 1 : 0);
    UpdateMenuState();
    ShowStatusMessage(QString(), 10, false);
}

// Only with the right password when one is set; a wrong or cancelled one changes nothing, silently.
void CQuilvane2Dlg::EnterLearnMode()
{
    const CLearnModePassword& password = theApp.m_learnModePassword;
    if (password.IsRequired()) {
        CGetPasswordDialog prompt(m_pWnd.get());
        if (Prompts().RunModal(prompt) != IDOK || !password.Accepts(prompt.m_strPassword))
            return;
    }
    SetMenuHidden(false);
    SetLearnModeCheck(true);
    g_bLearnMode = 1;
    RebuildTabs(true);
    // After the tabs: the kit's icons come through the panels' host, there once a panel shows.
    m_pButtonKit = new CButtonKit(m_pWnd.get(), MessageTarget(), DialogFont(IDD_BUTTON_KIT));
    UpdateButtonKitEnabled();
    // Placed before it is shown, so the window manager maps it beside the window rather than where it likes;
    // the window makes room for it where the work area has room for both.
    const QRect main = WindowFrame(*m_pWnd);
    const QRect moved(FrameOnWorkArea(WorkAreaOf(*m_pWnd), main, DialogFrameSize(m_pButtonKit).width()), main.size());
    if (moved != main)
        m_pWnd->move(m_pWnd->pos() + moved.topLeft() - main.topLeft());
    DockDialogBeside(m_pButtonKit, moved);
    m_pButtonKit->show();
}

void CQuilvane2Dlg::LeaveLearnMode()
{
    if (g_dwOptions & OPT_HIDE_MENU)
        SetMenuHidden(true);
    PanelHost().ClosePropSheet();
    m_rcPropSheet = {};
    m_ptPropSheetClient = {};
    delete m_pButtonKit.data();
    SetLearnModeCheck(false);
    g_bLearnMode = 0;
    RebuildTabs(true);
    if (m_pStore)
        m_pStore->SaveConfiguration(true);
}

CButtonKit* CQuilvane2Dlg::GetButtonKit() const
{
    return m_pButtonKit.data();
}

void CQuilvane2Dlg::Beep()
{
    Prompts().Beep();
}

void CQuilvane2Dlg::EnableButtonKit(bool)
{
    UpdateButtonKitEnabled();
}

void CQuilvane2Dlg::RefreshStatusSoon()
{
    ShowStatusMessage(QString(), 10, false);
}

// Both a waiting dialog and a registered one keep the kit off, whichever of the two ends first.
void CQuilvane2Dlg::UpdateButtonKitEnabled()
{
    if (!m_pButtonKit)
        return;
    const bool bAnyOpen = std::any_of(m_apRegisteredDialogs.begin(), m_apRegisteredDialogs.end(),
                                      [](const QPointer<QWidget>& dialog) { return !dialog.isNull(); });
    m_pButtonKit->setEnabled(!g_pClickSink && !bAnyOpen);
}

void CQuilvane2Dlg::SetLearnModeCheck(bool bChecked)
{
    if (m_pWnd)
        m_pWnd->LearnModeItem()->setChecked(bChecked);
}

void CQuilvane2Dlg::EnableLearnModeItem(bool bEnable)
{
    if (m_pWnd)
        m_pWnd->LearnModeItem()->setEnabled(bEnable);
}
