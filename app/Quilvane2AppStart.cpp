// The start-up and shutdown of CQuilvane2App: everything from the command line to the main window's end.
#include "app/AppGlobals.h"
#include "app/AutomationService.h"
#include "app/ProgramEnd.h"
#include "app/Quilvane2App.h"
#include "app/SingleInstance.h"
#include "app/SystemInfo.h"
#include "platform/DurableFile.h"
#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/ResString.h"
#include "platform/SessionEnd.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>

namespace
{

const QString kRegServer = QStringLiteral("/regserver");
const QString kUnregServer = QStringLiteral("/unregserver");
const QString kPickCfg = QStringLiteral("/pickcfg");
const QString kAuto = QStringLiteral("auto");
const QString kKeyRecordLibrary = QStringLiteral("\\libTamblen.so");
const QString kDefaultConfigName = QStringLiteral("\\Quilvane.cfg");
const QString kBoxCaption = QStringLiteral("Quilvane2");

constexpr UINT IDS_INITIALIZING_HARDWARE = 2142;
constexpr UINT IDS_TITLE = 2327;

constexpr WORD EVENT_CATEGORY_START = 1;
constexpr WORD EVENT_CATEGORY_STOP = 2;
constexpr DWORD EVENT_ID_START = 0x100;
constexpr DWORD EVENT_ID_STOP = 0x101;

constexpr ACCEL kAccelerators[] = {
    {FVIRTKEY | FALT, 'E', 32790},
    {FVIRTKEY | FALT, 'L', 32},
    {FVIRTKEY | FALT, 'X', 32780},
};

QString FolderOfPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

std::span<const ACCEL> LoadAccelerators()
{
    return kAccelerators;
}

void CQuilvane2App::SetMainWindowFactory(std::function<std::unique_ptr<IMainWindow>()> factory)
{
    m_mainWindowFactory = std::move(factory);
}

void CQuilvane2App::GetDefaultConfigName()
{
    g_strConfigFile = kDefaultConfigName;
}

BOOL CQuilvane2App::InitInstance(const QStringList& commandLine)
{
    const QString argument = commandLine.value(1).toLower();
    if (argument == kRegServer || argument == kUnregServer) {
        const bool bDone = argument == kRegServer ? RegisterAutomationService(commandLine.value(0))
                                                  : UnregisterAutomationService();
        if (!bDone) {
            std::fprintf(stderr, "Quilvane2: %s: %s\n", qUtf8Printable(AutomationServiceFile()),
                         argument == kRegServer ? "cannot be written" : "cannot be removed");
            m_nExitCode = 1;
        }
        return false;
    }
    // Windows come and go before the main window and hide in the tray later; none of that ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    CSessionEndWatcher sessionEnd; // for the whole run
    WatchSessionEnd(sessionEnd);
    g_strProgramFolder = FolderOfPath(commandLine.value(0));
    if (!LoadBuiltInIconMap(kProgramResources) || !LoadTypeCodeTable(kProgramResources)) {
        StartupFailure(QStringLiteral("Problem loading html resources!!\n") + kProgramResources +
                       QStringLiteral("html/182.html: ") + GetSystemErrorText(ENOENT));
        return false;
    }
    if (const QString warning = LoadIconPack(); !warning.isEmpty())
        m_pShell->MessageBox(warning, kBoxCaption, MsgIcon::Exclamation);
    SettleDataFolder();
    if (!OpenRegistryKey()) {
        StartupFailure(QStringLiteral("Problem accessing Registry!!\n") + RegistryErrorText());
        return false;
    }
    LoadSettings();
    CloseRegistryKey();
    g_bAutomationStart = argument == QLatin1String(kAutomationSwitch);
    if (argument == kAuto && !(g_dwOptions & OPT_HONOUR_AUTO))
        return false; // started with the desktop session, which the user does not want
    m_strTitle = LoadResString(IDS_TITLE);
    if (!ClaimSingleInstance())
        return false;
    ChooseConfigFile(argument == kPickCfg);
    RemoveLeftoverSaves();
    m_hAccel = LoadAccelerators();
    RegisterAppEventSource();
    ReportAppEvent(EVENT_CATEGORY_START, EVENT_ID_START, QString());
    ShowWaitMessage(LoadResString(IDS_INITIALIZING_HARDWARE));
    StartKeyEngine();
    RunMainWindowAndShutdown(commandLine);
    return false;
}

void CQuilvane2App::StartupFailure(const QString& text)
{
    m_nExitCode = 1;
    m_pShell->MessageBox(text, kBoxCaption, MsgIcon::Stop);
}

// A signal closes the boxes open and whatever runs ends in order: the start-up goes no further than the main
// window, which ends as at the end of the session.
void CQuilvane2App::WatchSessionEnd(CSessionEndWatcher& watcher)
{
    ResetProgramEnd();
    QObject::connect(&watcher, &CSessionEndWatcher::Ending, &watcher, [this] {
        BeginProgramEnd();
        if (m_pMainWnd)
            m_pMainWnd->EndSession();
    });
}

void CQuilvane2App::SettleDataFolder()
{
    g_strDataFolder = g_strProgramFolder;
    OS_VERSION_INFO version;
    GetOSVersion(&version);
    m_dwOSMajorVersion = version.dwMajorVersion;
    if (const QString common = CommonDataFolder(); !common.isEmpty())
        g_strDataFolder = common;
}

// false when another instance runs; it has been asked to restore its window. Without a private runtime
// folder the program runs unguarded rather than not at all.
bool CQuilvane2App::ClaimSingleInstance()
{
    m_singleInstance = std::make_unique<CSingleInstance>(UserRuntimeFolder(), m_strTitle);
    if (m_singleInstance->TryClaim() == CSingleInstance::Claim::OtherRuns) {
        m_singleInstance.reset();
        return false;
    }
    QObject::connect(m_singleInstance.get(), &CSingleInstance::RestoreRequested, m_singleInstance.get(), [this] {
        if (m_pMainWnd)
            m_pMainWnd->Restore();
    });
    return true;
}

// Only the one instance saves configurations, so a temporary file of a save beside one is what a killed save
// left behind; without the lock another instance may be saving.
void CQuilvane2App::RemoveLeftoverSaves() const
{
    if (!m_singleInstance || !m_singleInstance->IsOwned())
        return;
    const QString configFolder = QFileInfo(JoinPath(g_strDataFolder, g_strConfigFile)).absolutePath();
    for (const QString& folder : QSet<QString>{QDir::cleanPath(g_strDataFolder), configFolder})
        RemoveLeftoverTemporaries(folder, QStringLiteral("*.cfg"));
}

// A picked file, else the override, else the default name. Neither a picked file nor the override may lead
// out of the data folder, through ".." or a link; the override that would is passed over.
void CQuilvane2App::ChooseConfigFile(bool bPick)
{
    g_bConfigPicked = false;
    g_strConfigFile.clear();
    if (bPick)
        PickConfigFile();
    if (!g_bConfigPicked && !g_strCfgOverride.isEmpty() &&
        NameInsideFolder(g_strDataFolder, JoinPath(g_strDataFolder, g_strCfgOverride)))
        g_strConfigFile = g_strCfgOverride;
    if (g_strConfigFile.isEmpty())
        GetDefaultConfigName();
}

void CQuilvane2App::PickConfigFile()
{
    const QString path = m_pShell->PickConfigFile(g_strDataFolder);
    if (path.isEmpty())
        return;
    std::optional<QString> name;
    if (QFileInfo(path).suffix().compare(QStringLiteral("cfg"), Qt::CaseInsensitive) == 0)
        name = NameInsideFolder(g_strDataFolder, path);
    if (!name) {
        m_pShell->Beep();
        return;
    }
    g_strConfigFile = *name;
    g_bConfigPicked = true;
}

void CQuilvane2App::StartKeyEngine()
{
    auto library = std::make_unique<CDynamicLibrary>();
    if (library->Load(JoinPath(g_strProgramFolder, kKeyRecordLibrary)))
        m_hKeyRecordLib = std::move(library);
    if (m_keyEngine)
        m_keyEngine->Init(m_hKeyRecordLib.get());
}

void CQuilvane2App::RunMainWindowAndShutdown(const QStringList& commandLine)
{
    const std::unique_ptr<IMainWindow> mainWindow =
        m_mainWindowFactory && !IsProgramEnding() ? m_mainWindowFactory() : nullptr;
    m_pMainWnd = mainWindow.get();
    if (m_pMainWnd) {
        m_pMainWnd->DoModal();
        m_pMainWnd->DestroyWindow();
    }
    m_pMainWnd = nullptr;
    ResetWaitMessage(); // a main window that ended during its start-up leaves the box open
    if (m_keyEngine)
        m_keyEngine->Stop();
    m_hKeyRecordLib.reset();
    FreeIconPack();
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        CloseDongleSlot(slot, false);
    ReportAppEvent(EVENT_CATEGORY_STOP, EVENT_ID_STOP, QString());
    DeregisterAppEventSource();
    if (m_bRestart && !IsProgramEnding()) // the session's end is no time to start again
        Relaunch(commandLine);
    m_singleInstance.reset();
}

// The lock goes first, so the new program does not take this one, still ending, for a running instance. The
// new program takes this one's place, so that a terminal or a service manager that started it keeps it; a
// process of its own only when that cannot be done.
void CQuilvane2App::Relaunch(const QStringList& commandLine)
{
    m_singleInstance.reset();
    const QString program = QCoreApplication::applicationFilePath();
    if (!program.isEmpty() && !m_pShell->ReplaceProcess(program, commandLine.mid(1)))
        m_pShell->StartProcess(program, commandLine.mid(1));
}
