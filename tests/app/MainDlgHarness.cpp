/*
 * Builds a main window whose store, prompts, tray and shell are fakes, and keeps a test's traces
 * out of the next one. The harness constructor points the global state at a temporary folder,
 * NewWindow wires the fakes into a fresh window, and Start creates and shows it. The fakes are
 * handed the harness's journal by pointer, so the window has to die before the harness's members
 * do. The store keeps its configuration as text lines in real files, which lets a test write a
 * file, start the window and read back what was saved.
 */
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/DesktopShell.h"
#include "app/DriverFactory.h"
#include "app/MainDlgIds.h"
#include "app/ProgramEnd.h"
#include "app/Quilvane2App.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Archive.h"
#include "platform/Folders.h"
#include "platform/MessageLayer.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

CFakeConfigurationStore::~CFakeConfigurationStore()
{
    // Whatever a test puts into these two lists is deleted here, so it must come from new and have
    // no other owner.
    qDeleteAll(devices);
    qDeleteAll(clickDelayButtons);
}

void CFakeConfigurationStore::AppendNewDevice(const QString& name)
{
    auto* device = new CIRDevice;
    device->SetName(name);
    devices.append(device);
}

QString CFakeConfigurationStore::GetDeviceName(int index) const
{
    // An index out of range gives a null device and so an empty name.
    const CIRDevice* device = devices.value(index);
    return device ? device->GetName() : QString();
}

QStringList CFakeConfigurationStore::DeviceNames() const
{
    QStringList names;
    for (int i = 0; i < GetDeviceCount(); ++i)
        names.append(GetDeviceName(i));
    return names;
}

int CFakeConfigurationStore::LoadConfiguration(QFile& file)
{
    // Blank lines are dropped, so a device without a name does not survive a save and a load. An
    // empty file leaves no line at all and loads as version 0 without devices.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Written before the damaged check, so a load that throws is in the journal too.
    m_journal->append(QStringLiteral("load ") + QFileInfo(file.fileName()).fileName());
    if (lines.value(0) == QLatin1String("damaged"))
        throw CArchiveException(CArchiveException::badIndex, QStringLiteral("damaged"));
    // "339\nA\nB" gives version 339 and the devices A and B, appended to those already held.
    g_nConfigVersion = lines.value(0).toInt();
    for (const QString& name : lines.mid(1))
        AppendNewDevice(name);
    selectedTab = 0;
    return g_nConfigVersion;
}

void CFakeConfigurationStore::RenameConfiguration()
{
    // The suffix tells why the file was set aside: -1 gives BADcfg, the current format 339 gives
    // SAVcfg, and another version gives OLDcfg.
    const QString suffix = g_nConfigVersion == -1    ? QStringLiteral("BADcfg")
                           : g_nConfigVersion == 339 ? QStringLiteral("SAVcfg")
                                                     : QStringLiteral("OLDcfg");
    const QString from = JoinPath(g_strDataFolder, g_strConfigFile);
    // Only "cfg" is cut and the dot stays: "\Quilvane.cfg" at version 339 becomes
    // "\Quilvane.SAVcfg".
    const QString to = JoinPath(g_strDataFolder, g_strConfigFile.chopped(3) + suffix);
    m_journal->append(QStringLiteral("rename to ") + suffix);
    if (QFile::exists(from)) {
        // QFile::rename refuses to overwrite, so an earlier file of that name has to go first.
        QFile::remove(to);
        QFile::rename(from, to);
    }
    // Forced, as this also runs outside Learn Mode. After version -1 nothing is written and no
    // configuration file is left under the old name.
    if (g_nConfigVersion != -1)
        SaveConfiguration(true);
}

int CFakeConfigurationStore::SaveConfiguration(BOOL bForce)
{
    m_journal->append(QStringLiteral("save"));
    // Force overrides the Learn Mode condition but not g_bNoSave. The result is -1 on every path,
    // so tests tell a real write by filesWritten.
    if ((!g_bLearnMode && !bForce) || g_bNoSave)
        return -1;
    QFile file(JoinPath(g_strDataFolder, g_strConfigFile));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // The same form LoadConfiguration reads: the version, then one name per line.
    file.write((QStringList(QStringLiteral("339")) + DeviceNames()).join('\n').toUtf8());
    ++filesWritten;
    return -1;
}

int CFakePrompts::MessageBox(const QString& text, const QString& caption, UINT type)
{
    boxes.append({text, caption, type});
    // The journal gets the first line of the text only; the full text is kept in boxes.
    m_journal->append(QStringLiteral("box ") + text.section('\n', 0, 0));
    return answer;
}

int CFakePrompts::RunModal(QDialog& dialog)
{
    m_journal->append(QStringLiteral("modal ") + dialog.objectName());
    if (!answerDialog)
        return IDCANCEL;
    return answerDialog(dialog);
}

CFakeTrayIcon::CFakeTrayIcon(QStringList* journal, bool bAccept, CFakeTrayIcon** pShown)
    : m_journal(journal), m_bAccept(bAccept), m_pShown(pShown)
{
}

CFakeTrayIcon::~CFakeTrayIcon()
{
    // A refused icon never set the pointer, and a newer icon may have taken it over; neither may
    // be wiped by this one's end.
    if (*m_pShown == this)
        *m_pShown = nullptr;
}

bool CFakeTrayIcon::Add(CMessageTarget* window, UINT id, UINT message, const QIcon& icon, const QString& text)
{
    m_journal->append(m_bAccept ? QStringLiteral("tray add") : QStringLiteral("tray refused"));
    if (!m_bAccept)
        return false;
    m_window = window;
    iconId = id;
    callbackMessage = message;
    tip = text;
    hasIcon = !icon.isNull();
    *m_pShown = this;
    return true;
}

void CFakeTrayIcon::Delete()
{
    m_journal->append(QStringLiteral("tray delete"));
    *m_pShown = nullptr;
}

void CFakeTrayIcon::Click(UINT mouseMessage)
{
    // Posted, so the window reacts when events next run and not inside this call. The target is
    // known only after a successful Add.
    PostMessage(m_window, callbackMessage, iconId, mouseMessage);
}

CMainDlgHarness::CMainDlgHarness()
{
    qputenv("QVN4_REGISTRY", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    g_strDataFolder = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(g_strDataFolder);
    g_strConfigFile = QStringLiteral("\\Quilvane.cfg");
    g_strCfgOverride.clear();
    g_bConfigPicked = false;
    g_bNoSave = false;
    g_bLearnMode = 0;
    g_pClickSink = nullptr;
    g_pActivePropSheet = nullptr;
    g_dwOptions = 0;
    theApp.m_learnModePassword.Clear();
    prompts.answer = IDOK;
    theApp.SetShell(std::make_unique<CFakeShell>(&journal));
}

CMainDlgHarness::~CMainDlgHarness()
{
    // The window goes first, while the journal, the tray pointer and the fake shell it may still
    // use exist.
    dlg.reset();
    g_pClickSink = nullptr;
    g_bLearnMode = 0;
    g_bNoSave = false;
    g_dwOptions = 0;
    qunsetenv("QVN4_REGISTRY");
    // The fake shell points at this harness's journal, so it must not stay in theApp after the
    // harness is gone.
    theApp.SetShell(std::make_unique<CDesktopShell>());
    ResetProgramEnd(); // a signal a test raised ended that program only
}

CQuilvane2Dlg& CMainDlgHarness::NewWindow()
{
    // Without this the assignment below would build the new window while the old one still lived.
    dlg.reset();
    dlg = std::make_unique<CQuilvane2Dlg>();
    store = nullptr;
    if (!realStore) {
        auto fakeStore = std::make_unique<CFakeConfigurationStore>(&journal);
        // The window takes ownership in the next line; this pointer only lets tests look inside.
        store = fakeStore.get();
        dlg->SetConfigurationStore(std::move(fakeStore));
    }
    // Both lambdas read the harness when they are called, so trayAccepts and remoteUsers can still
    // be changed after this. realStore and systemBus are read here and must be set before.
    dlg->SetTrayIconFactory([this] { return std::make_unique<CFakeTrayIcon>(&journal, trayAccepts, &tray); });
    dlg->SetRemoteUsersQuery([this] { return remoteUsers; });
    dlg->SetSystemBusAddress(systemBus);
    return *dlg;
}

BOOL CMainDlgHarness::Start()
{
    NewWindow();
    if (!dlg->Create())
        return false;
    dlg->GetWindow()->show();
    return true;
}

BOOL CMainDlgHarness::StartWith(const QStringList& deviceNames)
{
    WriteConfig(QStringLiteral("\\Quilvane.cfg"), (QStringList(QStringLiteral("339")) + deviceNames).join('\n'));
    return Start();
}

QString CMainDlgHarness::DataPath(const QString& name) const
{
    return JoinPath(g_strDataFolder, name);
}

void CMainDlgHarness::WriteConfig(const QString& name, const QString& content) const
{
    QFile file(DataPath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(content.toUtf8());
}

QString CMainDlgHarness::ReadConfig(const QString& name) const
{
    QFile file(DataPath(name));
    // A missing file and an empty one both read as an empty string; Exists tells them apart.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool CMainDlgHarness::Exists(const QString& name) const
{
    return QFile::exists(DataPath(name));
}

QTabWidget* CMainDlgHarness::Tabs() const
{
    // Controls carry their decimal resource id as object name, which is how this and Control find
    // them.
    return dlg->GetWindow()->findChild<QTabWidget*>(QString::number(IDC_TAB_DEVICES));
}

QStringList CMainDlgHarness::TabTexts() const
{
    QStringList texts;
    for (int i = 0; i < Tabs()->count(); ++i)
        texts.append(Tabs()->tabText(i));
    return texts;
}

CIRDevice* CMainDlgHarness::Device(int index) const
{
    // Needs the fake store: with realStore set, store is null.
    return store->devices.value(index);
}

QLabel* CMainDlgHarness::Control(UINT id) const
{
    return dlg->GetWindow()->findChild<QLabel*>(QString::number(id));
}

CScopedDongleSlots::CScopedDongleSlots()
{
    theApp.SetDriverFactory([this](DWORD) -> CBase_IO* {
        ++made;
        return new FakeReceiveDriver;
    });
}

CScopedDongleSlots::~CScopedDongleSlots()
{
    // Every slot is closed before its record is overwritten, since the record holds the driver
    // pointer.
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        theApp.CloseDongleSlot(slot, false);
        theApp.m_aDongleSlots[slot] = DONGLE_SLOT();
    }
    theApp.SetDriverFactory(CreateDongleDriver);
}

DONGLE_SLOT& CScopedDongleSlots::Set(int slot, DWORD type, DWORD rxMode)
{
    // Only fills in the record. The reference returned lets a test set further fields before the
    // window starts.
    DONGLE_SLOT& settings = theApp.m_aDongleSlots[slot];
    settings.Type = type;
    settings.RXMode = rxMode;
    return settings;
}

void CScopedDongleSlots::UseProgramDrivers()
{
    theApp.SetDriverFactory(CreateDongleDriver);
}

FakeReceiveDriver* CScopedDongleSlots::Driver(int slot) const
{
    // Null for an empty slot as well as for a driver of another class.
    return dynamic_cast<FakeReceiveDriver*>(theApp.m_aDongleSlots[slot].pDriver);
}

CScopedPropSheet::CScopedPropSheet()
{
    g_pActivePropSheet = &sheet;
}

CScopedPropSheet::~CScopedPropSheet()
{
    g_pActivePropSheet = nullptr;
}

CUserButton* AddButton(CIRDevice& device, const QString& label)
{
    auto* button = new CUserButton;
    button->SetDevice(&device);
    device.AddItem(button);
    button->CreateButton(&device, label, 0, RECT{30, 24, 90, 48}, -1, -1, -1);
    return button;
}

CButtonGroup* AddGroup(CIRDevice& device, CButtonGroup* group, const QString& label, RECT rect,
                       const QStringList& buttons)
{
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, label, 0, rect, 0, 0);
    // Buttons are 30 high at a pitch of 36, leaving gaps of 6: the first spans 24 to 54, the
    // second 60 to 90, the third 96 to 126.
    int top = 24;
    for (const QString& name : buttons) {
        group->AddButton(name, 0, RECT{8, top, 88, top + 30}, -1, -1, -1);
        top += 36;
    }
    group->InitState();
    return group;
}

bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    // The condition runs again after each slice of at most 20 ms, so it must be cheap and free of
    // side effects.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met during the last slice still counts.
    return condition();
}
