// The main window's commands (menu bar, device tab menu) and the messages of other windows and threads:
// selecting tabs, running a scheduled click, device arrival and removal, help.
#include "app/AboutDlg.h"
#include "app/AppGlobals.h"
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/Folders.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <span>
#include <utility>

namespace
{

constexpr UINT IDS_DELETE_DEVICE_QUESTION = 2005;
constexpr UINT IDS_NEW_DEVICE = 2151;
constexpr UINT IDS_POWER_ON_WAIT_RUNNING = 2155;
constexpr UINT IDS_DELETE_DEVICE = 2156;
constexpr DWORD kBasicHelp = 131187;
constexpr DWORD kAdvancedHelp = 257;

// The File submenus and the Setup menu that only Learn Mode enables, by position.
constexpr int kFileMenu = 0;
constexpr int kSetupMenu = 2;
constexpr int kSaveDeviceAsItem = 2;
constexpr int kBackupRestoreItem = 4;

// A copy's name: the trailing digits of the name counted up by one, or 1 appended when there are none
// (TV gives TV1, TV9 gives TV10). The number is read and written as 32-bit unsigned.
QString NextCopyName(const QString& name)
{
    qsizetype cut = name.size();
    while (cut > 0 && name.at(cut - 1) >= QLatin1Char('0') && name.at(cut - 1) <= QLatin1Char('9'))
        --cut;
    quint32 number = 0;
    for (qsizetype i = cut; i < name.size(); ++i)
        number = number * 10 + quint32(name.at(i).unicode() - '0');
    return name.left(cut) + QString::number(number + 1);
}

// Virtual keys of letters and digits are their characters, as Qt's key codes are.
QKeyCombination AcceleratorKeys(const ACCEL& accel)
{
    Qt::KeyboardModifiers modifiers;
    if (accel.fVirt & FALT)
        modifiers |= Qt::AltModifier;
    if (accel.fVirt & FCONTROL)
        modifiers |= Qt::ControlModifier;
    if (accel.fVirt & FSHIFT)
        modifiers |= Qt::ShiftModifier;
    return QKeyCombination(modifiers, Qt::Key(accel.key));
}

// Every key that a window of the program gets is looked up among the accelerators before the window's own
// shortcuts, so a modal dialog or a sheet that holds the main window back does not hold them back. A key is
// translated where the shortcuts would see it first, also for a window a modal dialog blocks, and the window
// never gets it.
class CAcceleratorFilter : public QObject
{
public:
    CAcceleratorFilter(QObject* parent, std::span<const ACCEL> table, std::function<void(UINT)> translate)
        : QObject(parent), m_table(table), m_translate(std::move(translate))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        constexpr Qt::KeyboardModifiers kHeld = Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier;
        const QKeyCombination pressed(key->modifiers() & kHeld, Qt::Key(key->key()));
        const auto accel = std::find_if(m_table.begin(), m_table.end(),
                                        [&pressed](const ACCEL& a) { return AcceleratorKeys(a) == pressed; });
        if (accel == m_table.end())
            return false;
        event->accept(); // no shortcut of the window takes it
        // The press that follows its override is the same key; a press sent without one is translated itself.
        const bool bOverride = type == QEvent::ShortcutOverride;
        if (std::exchange(m_bOverridden, bOverride) && !bOverride)
            return true;
        m_translate(accel->cmd);
        return true;
    }

private:
    std::span<const ACCEL> m_table;
    std::function<void(UINT)> m_translate;
    bool m_bOverridden = false;
};

void EnableAt(const QWidget* menu, int position, bool bEnable)
{
    if (QAction* item = menu->actions().value(position))
        item->setEnabled(bEnable);
}

} // namespace

BOOL CQuilvane2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case IDCANCEL:
        return true;
    case ID_APP_EXIT:
        ExitProgram(false);
        return true;
    case ID_DEVICE_INSERT_EMPTY:
    case ID_DEVICE_INSERT_COPY:
        InsertDevice(wParam == ID_DEVICE_INSERT_COPY);
        break;
    case ID_DEVICE_DELETE:
        if (IsCommandEnabled(ID_DEVICE_DELETE))
            DeleteCurrentDevice();
        break;
    case ID_DEVICE_PROPERTIES:
        // The device puts its colours back on Cancel; the tab label shows the edited name.
        if (IsCommandEnabled(ID_DEVICE_PROPERTIES)) {
            CIRDevice* device = GetCurrentDevice();
            device->RunProperties();
            RebuildTabs(true);
            m_pWnd->Tabs()->setTabText(m_pWnd->Tabs()->currentIndex(), device->GetName());
        }
        break;
    case ID_DEVICE_MOVE_RIGHT:
    case ID_DEVICE_MOVE_LEFT:
        MoveCurrentDevice(wParam == ID_DEVICE_MOVE_RIGHT ? 1 : -1);
        break;
    case ID_HELP_BASIC:
    case ID_DEFAULT_HELP:
        theApp.WinHelp(kBasicHelp, HELP_CONTEXT);
        break;
    case ID_HELP_ADVANCED:
        theApp.WinHelp(kAdvancedHelp, HELP_CONTEXT);
        break;
    case ID_HELP:
        OnMessage(WM_HELP, 0, 0);
        break;
    case ID_APP_ABOUT:
        RunAboutBox();
        break;
    case ID_SET_DEVICE_CODE:
        RunQuickDeviceCode();
        break;
    case ID_DONGLE_SETUP:
        RunDongleSetup();
        break;
    case ID_PROGRAM_OPTIONS:
        RunProgramOptions();
        break;
    case ID_PRINT_REFERENCE_CARD:
    case ID_PRINT_TIME_TRIGGERS:
        PrintTriggers(wParam == ID_PRINT_REFERENCE_CARD ? 0 : 1);
        break;
    case ID_VIEW_KEY_TRIGGERS:
    case ID_VIEW_DEVICE_KEY_TRIGGERS:
    case ID_VIEW_TIME_TRIGGERS:
    case ID_VIEW_EVENT_SCHEDULE:
    case ID_SHOW_REFERENCES:
        RunViewer(UINT(wParam));
        break;
    case ID_USER_GUIDANCE:
        SetGuidance(!(g_dwOptions & OPT_USER_GUIDANCE));
        break;
    case ID_SEND_TO_SATELLITE:
        SendToSatellites();
        break;
    case ID_SAVE_DEVICE_SET:
        SaveDeviceSet();
        break;
    case ID_SAVE_TEMPLATE:
        SaveDeviceTemplate();
        break;
    case ID_SAVE_SIGNAL_PAK:
        SaveSignalPak();
        break;
    case ID_ADD_DEVICE_SET:
        AddDeviceSetFromFile();
        break;
    case ID_INSERT_TV:
    case ID_INSERT_VCR:
    case ID_INSERT_DVD:
    case ID_INSERT_SAT:
    case ID_INSERT_DVR:
        InsertStockDevice(UINT(wParam));
        break;
    case ID_INSERT_BROWSE:
        BrowseTemplate();
        break;
    case ID_LOAD_SIGNAL_PAK:
        LoadSignalPakFromFile();
        break;
    case ID_MAKE_BACKUP:
        MakeBackup();
        break;
    case ID_RESTORE_BACKUP:
        RestoreBackup();
        break;
    case ID_CONFIG_DEFAULT:
        UseDefaultConfig();
        break;
    case ID_CONFIG_NEW_EMPTY:
    case ID_CONFIG_NEW_COPY:
        CreateNewConfig(wParam == ID_CONFIG_NEW_COPY);
        break;
    case ID_CONFIG_CHOOSE:
        ChooseExistingConfig();
        break;
    case ID_BUTTON_PROPERTIES:
    case ID_GROUP_PROPERTIES:
    case ID_PICK_BUTTON:
    case ID_PICK_GROUP:
        RunObjectCommand(UINT(wParam), ClickableFromHandle(lParam));
        break;
    case ID_VISIT_WEB_SITE:
        if (IsCommandEnabled(ID_VISIT_WEB_SITE))
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + g_strWebSite));
        break;
    default:
        return false;
    }
    if (m_pWnd)
        m_pWnd->Tabs()->tabBar()->update();
    return true;
}

// The application's accelerators act from any of the program's windows, modal dialogs among them.
void CQuilvane2Dlg::InstallAccelerators()
{
    new CAcceleratorFilter(m_pWnd.get(), theApp.m_hAccel, [this](UINT command) { TranslateAccelerator(command); });
}

void CQuilvane2Dlg::TranslateAccelerator(UINT command)
{
    if (!m_pWnd)
        return;
    if (const QAction* item = FindCommand(m_pWnd->SystemMenu(), command)) {
        if (item->isEnabled())
            OnMessage(WM_SYSCOMMAND, command, 0);
        return;
    }
    const QAction* item = FindCommand(m_pWnd->MenuBar(), command);
    if ((item && !item->isEnabled()) || m_pWnd->isMinimized())
        return;
    OnMessage(WM_COMMAND, command, 0);
}

LRESULT CQuilvane2Dlg::OnSelectTab(int nIndexOrStep, BOOL bRelative)
{
    const int count = m_pWnd ? m_pWnd->Tabs()->count() : 0;
    if (count == 0)
        return 0;
    int index = nIndexOrStep;
    if (bRelative) {
        index = (GetSelectedTab() + nIndexOrStep) % count;
        if (index < 0)
            index += count;
    } else if (index >= count) {
        return 1;
    }
    SelectTab(index);
    return 0;
}

// Inserted after the current device, or first when there is none; a copy takes the current device's
// settings and items under a counted-up name.
void CQuilvane2Dlg::InsertDevice(bool bCopy)
{
    QList<CIRDevice*>* devices = Devices();
    if (!devices)
        return;
    CIRDevice* current = GetCurrentDevice();
    auto* device = new CIRDevice;
    devices->insert(current ? GetDeviceIndex(current) + 1 : 0, device);
    device->SetName(LoadResString(IDS_NEW_DEVICE));
    if (bCopy && current) {
        device->SetName(NextCopyName(current->GetName()));
        device->CopyFrom(current);
    }
    RebuildTabs(true);
    SelectTabOf(device);
}

// Not while the device's power-on wait runs, and only after a question when it holds anything.
void CQuilvane2Dlg::DeleteCurrentDevice()
{
    CIRDevice* device = GetCurrentDevice();
    if (!device)
        return;
    if (device->m_nPowerOnWaits > 0) {
        Prompts().MessageBox(LoadResString(IDS_POWER_ON_WAIT_RUNNING), LoadResString(IDS_DELETE_DEVICE),
                             MB_OK | MB_ICONSTOP);
        return;
    }
    if (device->GetItemCount() > 0 &&
        Prompts().MessageBox(LoadResString(IDS_DELETE_DEVICE_QUESTION).arg(device->GetName()), theApp.m_strTitle,
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    device->DestroyPanel();
    Devices()->removeOne(device);
    delete device;
    m_pCurrentDevice = nullptr;
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    int selected = tabs->currentIndex();
    {
        const QSignalBlocker quiet(tabs);
        tabs->DeleteItem(selected);
    }
    if (selected >= tabs->count())
        --selected;
    SelectTab(selected);
}

// The current device changes places with its neighbour, in the tabs and in the devices; nothing at the end.
void CQuilvane2Dlg::MoveCurrentDevice(int step)
{
    if (!GetCurrentDevice())
        return;
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    const int from = tabs->currentIndex();
    const int to = from + step;
    if (to < 0 || to >= tabs->count())
        return;
    QList<CIRDevice*>& devices = *Devices();
    devices.swapItemsAt(devices.indexOf(tabs->GetTabDevice(from)), devices.indexOf(tabs->GetTabDevice(to)));
    tabs->ExchangeItems(from, to);
    SelectTab(to);
}

// The object handles the command itself (a group, state group too, shows itself in the sheet). Null (the object
// went while the command waited) is ignored.
void CQuilvane2Dlg::RunObjectCommand(UINT id, CQuilvaneButton* object)
{
    if (object)
        ::RunObjectCommand(dynamic_cast<CObject*>(object), id, 0);
}

void CQuilvane2Dlg::RunAboutBox()
{
    CAboutDlg about(m_pWnd.get());
    Prompts().RunModal(about);
}

bool CQuilvane2Dlg::IsCommandEnabled(UINT id) const
{
    if (!IsCommandBuilt(id))
        return false;
    const CIRDevice* device = GetCurrentDevice();
    const int selected = GetSelectedTab();
    switch (id) {
    case ID_DEVICE_DELETE:
        // Not while an editor works on an object of a device (a list editor leaves the panel usable).
        return device && GetDeviceCount() >= 2 && device->m_dwEditLock == 0 && !g_bModalEditActive;
    case ID_DEVICE_MOVE_LEFT:
        return device && selected > 0;
    case ID_DEVICE_PROPERTIES:
        return device && device->m_dwEditLock == 0;
    case ID_DEVICE_MOVE_RIGHT:
        return device && selected < m_pWnd->Tabs()->count() - 1;
    case ID_SAVE_TEMPLATE:
    case ID_SAVE_DEVICE_SET:
    case ID_VIEW_DEVICE_KEY_TRIGGERS:
        return device != nullptr;
    case ID_SAVE_SIGNAL_PAK:
    case ID_LOAD_SIGNAL_PAK:
        // Signal paks hold IR signals only.
        return device && device->GetSignalFamily() == SIGFAM_IR;
    case ID_SET_DEVICE_CODE:
        // Only an interface that sends UEI codes itself takes a device code.
        return device && device->FindDongleSlot(false, 1, -1) >= 0;
    case ID_SHOW_REFERENCES:
        return PanelHost().GetPropSheetObject() != nullptr;
    case ID_VISIT_WEB_SITE:
        return !g_strWebSite.isEmpty(); // no address is made up
    default:
        return true;
    }
}

void CQuilvane2Dlg::UpdateMenuState()
{
    if (!m_pWnd)
        return;
    const QMenuBar* menu = m_pWnd->MenuBar();
    const bool bLearn = g_bLearnMode != 0;
    EnableAt(menu, kSetupMenu, bLearn);
    if (const QAction* file = menu->actions().value(kFileMenu)) {
        EnableAt(file->menu(), kSaveDeviceAsItem, bLearn);
        EnableAt(file->menu(), kBackupRestoreItem, bLearn);
    }
    for (const UINT id : {ID_DEVICE_DELETE, ID_SET_DEVICE_CODE, ID_LOAD_SIGNAL_PAK, ID_SAVE_SIGNAL_PAK,
                          ID_SHOW_REFERENCES, ID_VISIT_WEB_SITE})
        FindCommand(menu, id)->setEnabled(IsCommandEnabled(id));
    FindCommand(menu, ID_SEND_TO_SATELLITE)->setEnabled(m_satelliteFactory != nullptr);
    // A timed message (such as the start's) stays; the state text follows it.
    if (!IsTimerRunning(TIMER_STATUS_CLEAR))
        ShowStatusMessage(QString(), 10, false);
}

// Only in Learn Mode, on the selected tab (the tab strip checks); greyed what cannot apply to the device.
void CQuilvane2Dlg::ShowDeviceTabMenu(QPoint globalPos)
{
    QMenu* menu = m_pWnd->DeviceTabMenu();
    for (QAction* item : menu->findChildren<QAction*>()) {
        if (const UINT id = CommandId(item))
            item->setEnabled(IsCommandEnabled(id));
    }
    // The tips wait while the menu is open; its closing teaches the device tip.
    OnGuidanceEvent(GUIDE_MENU, 0);
    // The device's commands change or delete what a sheet may show.
    PanelHost().ClosePropSheet();
    QObject::connect(
        menu, &QMenu::aboutToHide, m_pWnd.get(), [this] { OnGuidanceEvent(GUIDE_MENU, 2); }, Qt::SingleShotConnection);
    menu->popup(globalPos);
}

void CQuilvane2Dlg::ShowMenuHelp(UINT id, UINT flags)
{
    if (flags != 0xFFFF && id != 0 && HasResString(id))
        ShowStatusMessage(LoadResString(id), 0, false);
    else
        ShowStatusMessage(QString(), 10, false);
}

LRESULT CQuilvane2Dlg::OnDeviceChange(WPARAM nEvent, LPARAM pHdr)
{
    for (const DONGLE_SLOT& slot : theApp.m_aDongleSlots) {
        if (slot.pDriver)
            slot.pDriver->OnDeviceChange(UINT(nEvent), reinterpret_cast<DEV_BROADCAST_HDR*>(pHdr));
    }
    return true;
}
