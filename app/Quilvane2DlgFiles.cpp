// The main window's file commands: device sets, device templates and signal paks of the current device, user
// configurations, and backups of the configuration file. Every file is written through a temporary file
// renamed into place, so a failure leaves the previous file whole; every failure names the file.
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/FileModalDialog.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/StockTemplates.h"
#include "app/UserFiles.h"
#include "drivers/DongleTypes.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/WaitCursor.h"
#include "platform/Archive.h"
#include "platform/DurableFile.h"
#include "platform/Folders.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <optional>

namespace
{

constexpr UINT IDS_SET_UNSUPPORTED = 2003;
constexpr UINT IDS_RESTART_NEEDED = 2114;
constexpr UINT IDS_NEW_DEVICE = 2151;
constexpr UINT IDS_IR_ONLY = 2152;
// Titles the open prompt and the box that refuses a device of another signal family. Once a file
// is chosen, the boxes use IDS_LOAD_SIGNAL_PAK_CAPTION instead.
constexpr UINT IDS_LOAD_SIGNAL_PAK = 2153;
constexpr UINT IDS_ADDING_DEVICE_SET = 2154;
constexpr UINT IDS_NAME_UNUSABLE = 2174;
constexpr UINT IDS_TEMPLATE_SAVED = 2175;
constexpr UINT IDS_SAVE_FAILED = 2176;
constexpr UINT IDS_NO_IR_SIGNALS = 2177;
constexpr UINT IDS_SIGNALS_STORED = 2178;
constexpr UINT IDS_INSERT_FAILED = 2179;
constexpr UINT IDS_INSERT_DEVICE = 2180;
constexpr UINT IDS_OTHER_DEVICE_TYPE = 2181;
constexpr UINT IDS_BUTTONS_TRAINED = 2182;
constexpr UINT IDS_LOAD_SIGNAL_PAK_CAPTION = 2183;
constexpr UINT IDS_SAVE_TEMPLATE = 2236;
constexpr UINT IDS_SAVE_SIGNAL_PAK = 2237;
constexpr UINT IDS_SIGNAL_PAK_FILTER = 2238;
constexpr UINT IDS_SAVE_DEVICE_SET = 2316;
constexpr UINT IDS_SET_SAVED = 2317;
constexpr UINT IDS_BACKUP_FAILED = 2318;
constexpr UINT IDS_MAKE_BACKUP = 2319;
constexpr UINT IDS_BACKUP_DONE = 2320;
constexpr UINT IDS_RESTORE_BACKUP = 2323;
constexpr UINT IDS_RESTORE_DONE = 2324;
constexpr UINT IDS_RESTORE_FAILED = 2325;
constexpr UINT IDS_RESTORE_QUESTION = 2326;
constexpr UINT IDS_ADD_DEVICE_SET = 2329;
constexpr UINT IDS_INSERT_TEMPLATE = 2330;
constexpr UINT IDS_CONFIG_FILENAME = 2331;
constexpr UINT IDS_INVALID_FILE_TYPE = 2345;
constexpr int kInvalidTypeMs = 5000;

// OFN_OVERWRITEPROMPT has the prompt ask before an existing file is replaced; the code after the
// prompt writes without asking again. The backup and restore prompts pass flags of their own,
// without OFN_NOCHANGEDIR.
constexpr DWORD kSavePromptFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP | OFN_PATHMUSTEXIST;
constexpr DWORD kOpenPromptFlags =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

// MFC filter form: description and pattern parted by a bar, the list closed by two.
const QString kConfigFilter = QStringLiteral("QVN4 Config|*.cfg||");
const QString kCfg = QStringLiteral("cfg");

// The message, then the file and what went wrong with it.
QString NamingFile(const QString& text, const QString& path, const QString& reason = {})
{
    // With a reason the second paragraph reads "folder/TV.cfgx: Permission denied", in the
    // platform's own separators; with an empty reason the colon goes too.
    return text + QStringLiteral("\n\n") + QDir::toNativeSeparators(path) +
           (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

// Gives no value when the file cannot be opened or read, and only then sets error. An empty file
// is a success with an empty array, so callers test the optional and not the size.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own: a read that breaks off may still return bytes. The
    // file's error state tells a cut-off read from a whole one.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// A folder of the data folder, made when missing; its full path.
QString DataSubfolder(const QString& name)
{
    const QString folder = JoinPath(g_strDataFolder, name);
    // mkpath also makes missing parents and succeeds when the folder is already there, so this can
    // run before every prompt. Its result is not checked here; when a save follows, the failed
    // write is what gets reported.
    QDir().mkpath(folder);
    return folder;
}

// Drops the button that was pressed, so it suits boxes with only an OK button. Questions call
// Prompts().MessageBox directly and compare the answer.
void ShowBox(const QString& text, UINT captionId, UINT type)
{
    Prompts().MessageBox(text, LoadResString(captionId), type);
}

} // namespace

// Null when there is no store or the store is of another class. Commands that need the
// configuration itself check for this before they open a prompt or touch a file.
CConfiguration* CQuilvane2Dlg::Configuration() const
{
    return dynamic_cast<CConfiguration*>(m_pStore.get());
}

int CQuilvane2Dlg::RunFilePrompt(CFileModalDialog& prompt, const QString& title, DWORD helpId)
{
    prompt.setWindowTitle(title);
    // The id stands only while the prompt is up: DoModal returns when the prompt closes, and the
    // zero after it says that no file prompt is open. A prompt run without this method would leave
    // help without its topic.
    m_nFileDialogHelpId = helpId;
    const int result = prompt.DoModal();
    m_nFileDialogHelpId = 0;
    return result;
}

// True means refused, so the caller stops. The user gets a timed status message instead of a box.
// The extension is passed without its dot.
bool CQuilvane2Dlg::RefuseFileType(const QString& path, const QString& ext)
{
    if (HasExtension(path, ext))
        return false;
    ShowStatusMessageId(IDS_INVALID_FILE_TYPE, kInvalidTypeMs, true);
    return true;
}

// The prompt starts in the folder of the data folder showing the files of the extension.
QString CQuilvane2Dlg::ChooseFileToOpen(const QString& folderName, const QString& ext, const QString& filter,
                                        UINT titleId, DWORD helpId)
{
    // Cancel and a refused file type both come back as an empty path, so callers have one case to
    // test. The type is checked after the prompt because the filter does not stop a user from
    // typing another name.
    const QString folder = DataSubfolder(folderName);
    CFileModalDialog prompt(true, ext, folder + QStringLiteral("/*.") + ext, kOpenPromptFlags, filter, m_pWnd.get());
    if (RunFilePrompt(prompt, LoadResString(titleId), helpId) != IDOK)
        return {};
    const QString path = prompt.GetPathName();
    return RefuseFileType(path, ext) ? QString() : path;
}

void CQuilvane2Dlg::SaveDeviceSet()
{
    CIRDevice* device = GetCurrentDevice();
    CConfiguration* config = Configuration();
    if (!device || !config)
        return;
    const QString folder = DataSubfolder(kDeviceSetsFolder);
    // The device's name is free text, so it is made fit for a file name before it is proposed. The
    // user may still change it, which is why the title is checked again after the prompt.
    CFileModalDialog prompt(false, QStringLiteral("cfgx"),
                            folder + QLatin1Char('/') + SanitizeFileName(device->GetName()), kSavePromptFlags,
                            QStringLiteral("QVN4 Config|*.cfgx||"), m_pWnd.get());
    if (RunFilePrompt(prompt, LoadResString(IDS_SAVE_DEVICE_SET), 0x2030F) != IDOK)
        return;
    if (prompt.GetFileTitle().isEmpty()) {
        ShowBox(LoadResString(IDS_NAME_UNUSABLE), IDS_SAVE_DEVICE_SET, MB_OK | MB_ICONSTOP);
        return;
    }
    CWaitCursor wait;
    const QString path = prompt.GetPathName();
    // The set is built from the device as it is now, after the prompt has closed. The error string
    // lives just as long as the if statement that reports it.
    if (QString error; !WriteFileDurably(path, config->StoreDeviceSet(device), &error)) {
        ShowBox(NamingFile(LoadResString(IDS_SAVE_FAILED), path, error), IDS_SAVE_DEVICE_SET, MB_OK | MB_ICONSTOP);
        return;
    }
    ShowBox(LoadResString(IDS_SET_SAVED) + QStringLiteral(" '") + prompt.GetFileName() + QLatin1Char('\''),
            IDS_SAVE_DEVICE_SET, MB_OK | MB_ICONINFORMATION);
}

// Asks for no file name: the device's name decides it, so a device named TV goes to TV.QVN4T in
// the templates folder. Saving again under the same name replaces the earlier template.
// BrowseTemplate opens in the same folder.
void CQuilvane2Dlg::SaveDeviceTemplate()
{
    CIRDevice* device = GetCurrentDevice();
    CConfiguration* config = Configuration();
    if (!device || !config)
        return;
    const QString name = SanitizeFileName(device->GetName());
    // Nothing usable was left of the device's name; going on would write a file that is all
    // extension, ".QVN4T".
    if (name.isEmpty()) {
        ShowBox(LoadResString(IDS_NAME_UNUSABLE), IDS_SAVE_TEMPLATE, MB_OK | MB_ICONSTOP);
        return;
    }
    CWaitCursor wait;
    const QString path = DataSubfolder(kTemplatesFolder) + QLatin1Char('/') + name + QStringLiteral(".QVN4T");
    if (QString error; !WriteFileDurably(path, config->StoreDeviceTemplate(device), &error)) {
        ShowBox(NamingFile(LoadResString(IDS_SAVE_FAILED), path, error), IDS_SAVE_TEMPLATE, MB_OK | MB_ICONSTOP);
        return;
    }
    ShowBox(LoadResString(IDS_TEMPLATE_SAVED) + QStringLiteral(" '") + name + QLatin1Char('\''), IDS_SAVE_TEMPLATE,
            MB_OK | MB_ICONINFORMATION);
}

void CQuilvane2Dlg::SaveSignalPak()
{
    CIRDevice* device = GetCurrentDevice();
    if (!device)
        return;
    // OnCommand passes this command on without asking IsCommandEnabled, so the signal family is
    // checked here too, whatever state the menu item is in.
    if (device->GetSignalFamily() != SIGFAM_IR) {
        ShowBox(LoadResString(IDS_IR_ONLY), IDS_SAVE_SIGNAL_PAK, MB_OK | MB_ICONSTOP);
        return;
    }
    int count = 0;
    // Built before the prompt, so a device without IR signals is refused before the user has to
    // pick a name. The same bytes are written afterwards, and count is the number shown at the
    // end.
    const QByteArray pak = StoreSignalPak(*device, &count);
    if (count == 0) {
        ShowBox(LoadResString(IDS_NO_IR_SIGNALS), IDS_SAVE_SIGNAL_PAK, MB_OK | MB_ICONSTOP);
        return;
    }
    const QString folder = DataSubfolder(kSignalPaksFolder);
    CFileModalDialog prompt(false, QStringLiteral("QVN4S"), folder + QStringLiteral("/*.QVN4S"), kSavePromptFlags,
                            LoadResString(IDS_SIGNAL_PAK_FILTER) + QStringLiteral("|*.QVN4S||"), m_pWnd.get());
    if (RunFilePrompt(prompt, LoadResString(IDS_SAVE_SIGNAL_PAK), 0x2030C) != IDOK)
        return;
    CWaitCursor wait;
    const QString path = prompt.GetPathName();
    if (QString error; !WriteFileDurably(path, pak, &error)) {
        ShowBox(NamingFile(LoadResString(IDS_SAVE_FAILED), path, error), IDS_SAVE_SIGNAL_PAK, MB_OK | MB_ICONSTOP);
        return;
    }
    ShowBox(LoadResString(IDS_SIGNALS_STORED) + QStringLiteral(" %1").arg(count), IDS_SAVE_SIGNAL_PAK,
            MB_OK | MB_ICONINFORMATION);
}

void CQuilvane2Dlg::AddDeviceSetFromFile()
{
    CConfiguration* config = Configuration();
    if (!config)
        return;
    const QString path = ChooseFileToOpen(kDeviceSetsFolder, QStringLiteral("cfgx"),
                                          QStringLiteral("QVN4 Device Set|*.cfgx||"), IDS_ADD_DEVICE_SET, 0x2030D);
    if (path.isEmpty())
        return;
    CWaitCursor wait;
    QString error;
    if (const auto bytes = ReadWholeFile(path, error)) {
        ShowStatusMessageId(IDS_ADDING_DEVICE_SET, 0, false);
        try {
            // A set that cannot be taken in is reported by an exception, whose text becomes the
            // reason in the box. The catch does not return: the refresh below still runs.
            config->AddDeviceSet(*bytes);
        } catch (const std::exception& failure) {
            ShowBox(NamingFile(LoadResString(IDS_SET_UNSUPPORTED), path, QString::fromUtf8(failure.what())),
                    IDS_ADD_DEVICE_SET, MB_OK | MB_ICONEXCLAMATION);
        }
    } else {
        ShowBox(NamingFile(LoadResString(IDS_SET_UNSUPPORTED), path, error), IDS_ADD_DEVICE_SET,
                MB_OK | MB_ICONEXCLAMATION);
    }
    // Reached after success and after either failure, so the window always follows the devices
    // that are there now. Triggers are pruned by whether their button is still owned before the
    // next wakeup and the listening state are worked out; the tabs come last.
    ResetDevices();
    m_remoteTriggers.Prune([this](CObject* object) { return IsButtonOwned(object) != 0; });
    m_scheduler.ScheduleNextWakeup(false);
    UpdateListenState();
    RebuildTabs(true);
}

void CQuilvane2Dlg::BrowseTemplate()
{
    const QString path = ChooseFileToOpen(kTemplatesFolder, QStringLiteral("QVN4T"),
                                          QStringLiteral("QVN4 User Template|*.QVN4T||"), IDS_INSERT_TEMPLATE, 0x20309);
    if (!path.isEmpty())
        InsertDeviceFromTemplate(path);
}

// Shared by BrowseTemplate and InsertStockDevice: reads the whole file, lets the configuration
// make the device, then brings the window up to date. When reading or making fails, it reports the
// file and returns with no tab selected anew.
void CQuilvane2Dlg::InsertDeviceFromTemplate(const QString& path)
{
    CConfiguration* config = Configuration();
    if (!config)
        return;
    QString error;
    const auto bytes = ReadWholeFile(path, error);
    if (!bytes) {
        ShowBox(NamingFile(LoadResString(IDS_INSERT_FAILED), path, error), IDS_INSERT_DEVICE, MB_OK | MB_ICONSTOP);
        return;
    }
    CIRDevice* current = GetCurrentDevice();
    CIRDevice* device = nullptr;
    {
        // The block ends the wait cursor before the tabs are rebuilt.
        CWaitCursor wait;
        try {
            // The new device goes right after the current one, or first when there is none: with
            // the current device at index 2 it is inserted at 3.
            device = config->InsertDeviceFromTemplate(*bytes, current ? Devices()->indexOf(current) + 1 : 0);
        } catch (const std::exception& failure) {
            ShowBox(NamingFile(LoadResString(IDS_INSERT_FAILED), path, QString::fromUtf8(failure.what())),
                    IDS_INSERT_DEVICE, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    // The device came out of a file, so its signal family and timer registrations are brought up
    // to date before it is shown. RebuildTabs must come before SelectTabOf, which needs a tab for
    // the device.
    device->UpdateSignalFamily(true);
    device->UpdateTimerRegistrations();
    RebuildTabs(true);
    SelectTabOf(device);
}

// A stock panel missing from the data folder is written there first, then read like any template.
void CQuilvane2Dlg::InsertStockDevice(UINT command)
{
    CConfiguration* config = Configuration();
    if (!config)
        return;
    const QString path = JoinPath(g_strDataFolder, StockTemplatePath(command));
    // A file already there is used as it is, even if the user has changed it. The command picks
    // both the path and the panel that is built, so the two must agree for each stock device.
    if (!QFileInfo::exists(path)) {
        DataSubfolder(kTemplatesFolder);
        if (QString error; !WriteFileDurably(path, BuildStockTemplate(*config, command), &error)) {
            ShowBox(NamingFile(LoadResString(IDS_SAVE_FAILED), path, error), IDS_INSERT_DEVICE, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    InsertDeviceFromTemplate(path);
}

void CQuilvane2Dlg::LoadSignalPakFromFile()
{
    CIRDevice* device = GetCurrentDevice();
    if (!device)
        return;
    if (device->GetSignalFamily() != SIGFAM_IR) {
        ShowBox(LoadResString(IDS_IR_ONLY), IDS_LOAD_SIGNAL_PAK, MB_OK | MB_ICONSTOP);
        return;
    }
    const QString path = ChooseFileToOpen(kSignalPaksFolder, QStringLiteral("QVN4S"),
                                          QStringLiteral("QVN4 Signal Pak|*.QVN4S||"), IDS_LOAD_SIGNAL_PAK, 0x2030B);
    if (!path.isEmpty())
        LoadSignalPak(path);
}

// A file that cannot be read is passed over, as the writer passes over one it cannot create.
void CQuilvane2Dlg::LoadSignalPak(const QString& path)
{
    // Fetched anew, since this method gets only a path and cannot rely on the check its caller
    // made.
    CIRDevice* device = GetCurrentDevice();
    QString error;
    const auto bytes = ReadWholeFile(path, error);
    if (!device || !bytes)
        return;
    int trained = 0;
    try {
        CWaitCursor wait;
        // The leading colons are needed, as the member of the same name hides the free function.
        // The callback puts the question about another device type and returns true only for Yes.
        trained = ::LoadSignalPak(*device, *bytes, [] {
            return Prompts().MessageBox(LoadResString(IDS_OTHER_DEVICE_TYPE),
                                        LoadResString(IDS_LOAD_SIGNAL_PAK_CAPTION),
                                        MB_YESNO | MB_ICONQUESTION) == IDYES;
        });
    } catch (const std::exception& failure) {
        ShowBox(NamingFile(LoadResString(IDS_LOAD_SIGNAL_PAK_CAPTION), path, QString::fromUtf8(failure.what())),
                IDS_LOAD_SIGNAL_PAK_CAPTION, MB_OK | MB_ICONSTOP);
        return;
    }
    // A negative count ends the command without a box. Zero is a real result and is shown as such.
    if (trained < 0)
        return;
    ShowBox(LoadResString(IDS_BUTTONS_TRAINED) + QStringLiteral(" %1").arg(trained), IDS_LOAD_SIGNAL_PAK_CAPTION,
            MB_OK | MB_ICONINFORMATION);
}

// Proposed in the data folder: the bare name would put it at the root of the file system.
void CQuilvane2Dlg::MakeBackup()
{
    // The date comes from the program's CurrentTime, as local time, and becomes part of the
    // proposed name.
    const QDate today = QDateTime::fromSecsSinceEpoch(CurrentTime()).date();
    CFileModalDialog prompt(false, kCfg, JoinPath(g_strDataFolder, BackupName(g_strConfigFile, today)),
                            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST, kConfigFilter,
                            m_pWnd.get());
    if (RunFilePrompt(prompt, LoadResString(IDS_MAKE_BACKUP), 0x20310) != IDOK || prompt.GetFileTitle().isEmpty())
        return;
    QString target = prompt.GetPathName();
    // A name with another extension keeps it and gets .cfg added: "old.bak" becomes "old.bak.cfg".
    // RestoreBackup refuses files that lack this extension.
    if (prompt.GetFileExt() != kCfg)
        target += QStringLiteral(".cfg");
    CWaitCursor wait;
    // In Learn Mode the configuration in memory may be ahead of the file, so it is saved first and
    // the copy below picks up the edits. Otherwise the file is copied as it stands on disk.
    if (g_bLearnMode && m_pStore)
        m_pStore->SaveConfiguration(true);
    const QString source = JoinPath(g_strDataFolder, g_strConfigFile);
    QString error;
    const auto bytes = ReadWholeFile(source, error);
    if (!bytes || !WriteFileDurably(target, *bytes, &error)) {
        // Whether bytes has a value tells which step failed: without one the source could not be
        // read, with one the target could not be written.
        ShowBox(NamingFile(LoadResString(IDS_BACKUP_FAILED), bytes ? target : source, error), IDS_MAKE_BACKUP,
                MB_OK | MB_ICONSTOP);
        return;
    }
    ShowBox(LoadResString(IDS_BACKUP_DONE), IDS_MAKE_BACKUP, MB_OK | MB_ICONINFORMATION);
}

// The restored file is loaded by the next start; the configuration in memory must not be saved over it.
void CQuilvane2Dlg::RestoreBackup()
{
    CFileModalDialog prompt(true, kCfg, QString(),
                            OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, kConfigFilter,
                            m_pWnd.get());
    if (RunFilePrompt(prompt, LoadResString(IDS_RESTORE_BACKUP), 0x2031A) != IDOK)
        return;
    const QString source = prompt.GetPathName();
    // The file is checked before the question, so the user is not asked to confirm a restore that
    // cannot go ahead.
    if (RefuseFileType(source, kCfg) || prompt.GetFileTitle().isEmpty())
        return;
    if (Prompts().MessageBox(LoadResString(IDS_RESTORE_QUESTION), LoadResString(IDS_RESTORE_BACKUP),
                             MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    const QString target = JoinPath(g_strDataFolder, g_strConfigFile);
    QString error;
    // Names the file the box will blame: the backup until it has been read, then the configuration
    // file. The backup is read whole before the target is touched, so an unreadable one changes
    // nothing.
    QString failed = source;
    bool bDone = false;
    {
        CWaitCursor wait;
        if (const auto bytes = ReadWholeFile(source, error)) {
            failed = target;
            bDone = WriteFileDurably(target, *bytes, &error);
        }
    }
    if (!bDone) {
        ShowBox(NamingFile(LoadResString(IDS_RESTORE_FAILED), failed, error), IDS_RESTORE_BACKUP, MB_OK | MB_ICONSTOP);
        return;
    }
    ShowBox(LoadResString(IDS_RESTORE_DONE), IDS_RESTORE_BACKUP, MB_OK | MB_ICONINFORMATION);
    // Both flags are set before ExitProgram, since the exit acts on them, and only after the write
    // has succeeded: a failed restore leaves the program running and still saving.
    theApp.m_bRestart = true;
    g_bNoSave = true;
    ExitProgram(true);
}

// Locked to "\UserConfigs": a path typed into the name field keeps only its file name.
int CQuilvane2Dlg::ChooseUserConfig(BOOL bExisting, QString& name)
{
    // Cleared first, so name is empty whenever the result is 0. On 1 it holds a name that callers
    // join to the data folder.
    name.clear();
    const QString folder = DataSubfolder(kUserConfigsFolder);
    // bExisting does two jobs: it makes this an open prompt instead of a save prompt, and it adds
    // the demand that the file exist.
    CFileModalDialog prompt(bExisting, kCfg, folder + QStringLiteral("/*.cfg"),
                            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP |
                                OFN_PATHMUSTEXIST | (bExisting ? OFN_FILEMUSTEXIST : 0),
                            kConfigFilter, m_pWnd.get());
    prompt.m_bAllowNavigation = false;
    if (RunFilePrompt(prompt, LoadResString(IDS_CONFIG_FILENAME), 0x20342) != IDOK)
        return 0;
    const std::optional<QString> chosen = UserConfigName(prompt.GetPathName());
    if (!chosen) {
        ShowStatusMessageId(IDS_INVALID_FILE_TYPE, kInvalidTypeMs, true);
        return 0;
    }
    name = *chosen;
    return 1;
}

void CQuilvane2Dlg::ChooseExistingConfig()
{
    QString name;
    if (ChooseUserConfig(true, name))
        RestartWithConfig(name);
}

// A file that cannot be written is reported and nothing restarts: the restart would find no such file.
void CQuilvane2Dlg::CreateNewConfig(BOOL bCopy)
{
    CConfiguration* config = Configuration();
    QString name;
    // The order matters: without a configuration the prompt never opens.
    if (!config || !ChooseUserConfig(false, name))
        return;
    // A copy proposes the present shape as width times 100 over height in whole numbers: 1024 by
    // 768 gives 102400 / 768 = 133. The test of the height guards the division; an empty
    // configuration, or no height yet, passes 0.
    const int aspect = AskPanelAspect(bCopy && g_nPanelCy > 0 ? g_nPanelCx * 100 / g_nPanelCy : 0);
    if (aspect <= 0)
        return;
    const QString path = JoinPath(g_strDataFolder, name);
    {
        CWaitCursor wait;
        const QByteArray bytes = config->StoreConfigurationCopy(bCopy, aspect, LoadResString(IDS_NEW_DEVICE));
        if (QString error; !WriteFileDurably(path, bytes, &error)) {
            ShowBox(NamingFile(LoadResString(IDS_SAVE_FAILED), path, error), IDS_CONFIG_FILENAME, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    // The exit saves the running configuration under its own name, which must not replace the new file.
    if (QFileInfo(path) == QFileInfo(JoinPath(g_strDataFolder, g_strConfigFile)))
        g_bNoSave = true;
    RestartWithConfig(name);
}

void CQuilvane2Dlg::UseDefaultConfig()
{
    // An empty override is how the default configuration is chosen.
    RestartWithConfig(QString());
}

// The exit writes the settings, so the new choice is there for the restarted program.
void CQuilvane2Dlg::RestartWithConfig(const QString& cfgOverride)
{
    // The box has only an OK button: it announces the restart and cannot stop it. The override and
    // the restart flag must both be set before ExitProgram.
    ShowBox(LoadResString(IDS_RESTART_NEEDED), IDS_CONFIG_FILENAME, MB_OK | MB_ICONINFORMATION);
    g_strCfgOverride = cfgOverride;
    theApp.m_bRestart = true;
    ExitProgram(true);
}

namespace
{

std::function<int(QWidget*, int)>& PanelAspectDialog()
{
    // Made at the first call, so a dialog may register during static initialisation of another
    // source file, whatever the order.
    static std::function<int(QWidget*, int)> run;
    return run;
}

} // namespace

void RegisterPanelAspectDialog(std::function<int(QWidget* parent, int aspect)> run)
{
    PanelAspectDialog() = std::move(run);
}

// The window shape: 0 for Cancel. Without the window shape dialog, a number prompt in its range; 0 starts it at
// the square shape.
int CQuilvane2Dlg::AskPanelAspect(int aspect)
{
    // The registered dialog's result is returned as it is, without the clamp below.
    // CreateNewConfig takes zero or less as Cancel.
    if (const auto& dialog = PanelAspectDialog())
        return dialog(m_pWnd.get(), aspect);
    QInputDialog prompt(m_pWnd.get());
    prompt.setObjectName(QStringLiteral("SetAspect"));
    prompt.setWindowTitle(QStringLiteral("Window Shape"));
    prompt.setLabelText(QStringLiteral("Panel shape (width x 100 / height):"));
    prompt.setInputMode(QInputDialog::IntInput);
    // The range is set before the value, because a value outside the range in force would be
    // pulled into it.
    prompt.setIntRange(kPanelAspectMin, kPanelAspectMax);
    prompt.setIntValue(aspect > 0 ? aspect : 100);
    if (Prompts().RunModal(prompt) != IDOK)
        return 0;
    return std::clamp(prompt.intValue(), kPanelAspectMin, kPanelAspectMax);
}
