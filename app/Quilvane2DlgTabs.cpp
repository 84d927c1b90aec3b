// The device tab strip: its tabs built from the devices, the selection and the current device with its
// panel, and the notice shown when every tab is hidden.
#include "app/AppGlobals.h"
#include "app/ConfigurationStore.h"
#include "app/MainDialogWindow.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/MainWindowMessages.h"
#include "panels/PanelHost.h"

#include <QLabel>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

namespace
{

// Keeps the tab strip, the current device and its panel in step. RebuildTabs matches the tabs to
// the store's devices and ends in SelectTab, which sets the index with the strip's signals blocked
// and then calls OnTabSelChange itself. That closes the old panel, records the selection in the
// store and shows either the new panel or the notice. Panels reach back to the window through one
// CPanelHost object, which is set before a panel is shown.
constexpr UINT IDD_HIDDEN_TABS_NOTICE = 144;

// The function object is made on first use, so a registration that runs during static
// initialisation still finds it constructed.
std::function<BOOL(CIRDevice*)>& DeviceProperties()
{
    static std::function<BOOL(CIRDevice*)> run;
    return run;
}

// What the panels ask of the running main window; with none running they get the neutral answers.
class CMainPanelHost : public CPanelHost
{
public:
    QImage GetIconImage(int iconCode, int sizeIndex) const override
    {
        return g_pMainDlg ? g_pMainDlg->GetIcon(iconCode, sizeIndex) : QImage();
    }
    void SelectTab(int indexOrStep, BOOL bRelative) override
    {
        // Goes through OnMessage as a direct call; the last argument tells a step (1) from an
        // index (0).
        if (g_pMainDlg)
            g_pMainDlg->OnMessage(UM_SELECT_TAB, WPARAM(indexOrStep), bRelative ? 1 : 0);
    }
    // The menu whose mnemonic is the key opens.
    void OpenMainMenu(int qtKey) override
    {
        auto* bar = g_pMainDlg ? g_pMainDlg->GetWindow()->findChild<QMenuBar*>() : nullptr;
        if (!bar || bar->isHidden())
            return;
        // The key for F gives "&f", which is found in "&File" once that text is lowered as well.
        // The first menu that matches opens.
        const QString mnemonic = QStringLiteral("&") + QChar(qtKey).toLower();
        for (QAction* action : bar->actions()) {
            if (action->text().toLower().contains(mnemonic)) {
                bar->setActiveAction(action);
                return;
            }
        }
    }
    void Help(DWORD context) override { Prompts().Help(context); }
    void ShowMenuHelp(UINT id, UINT flags) override
    {
        if (g_pMainDlg)
            g_pMainDlg->ShowMenuHelp(id, flags);
    }
    BOOL RunDeviceProperties(CIRDevice* device) override
    {
        // Gives false until RegisterDevicePropertiesDialog has supplied a dialog.
        return DeviceProperties() ? DeviceProperties()(device) : false;
    }
    void GuidanceEvent(int event, int value) override
    {
        if (g_pMainDlg)
            g_pMainDlg->OnGuidanceEvent(event, value);
    }
    CObject* GetCopiedButton() const override { return m_pCopied; }
    void SetCopiedButton(CObject* object) override { m_pCopied = object; }
    // UM_DELETE_BUTTON: the device that holds the item deletes it once the menu command that asked has returned.
    void PostDeleteItem(CObject* item, BOOL bNoAsk) override
    {
        if (!g_pMainDlg)
            return;
        // The window is the timer's context object, so the call is dropped if the window is
        // destroyed first. The dialog pointer and the device count are read again on every round,
        // as a deletion may change them.
        QTimer::singleShot(0, g_pMainDlg->GetWindow(), [item, bNoAsk] {
            // Only the device whose item it is deletes it.
            for (int i = 0; g_pMainDlg && i < g_pMainDlg->GetDeviceCount(); ++i)
                g_pMainDlg->GetDevice(i)->DeleteItem(bNoAsk, item);
        });
    }
    void UpdateMenuState() override
    {
        if (g_pMainDlg)
            g_pMainDlg->UpdateMenuState();
    }
    void RedrawTabs() override
    {
        if (auto* tabs = g_pMainDlg ? g_pMainDlg->GetWindow()->findChild<QTabBar*>() : nullptr)
            tabs->update();
    }

private:
    CObject* m_pCopied = nullptr; // moved or forgotten with the object's references
};

// Lives as long as the program, so the pointer given to SetPanelHost stays valid and the copied
// button is remembered from one panel to the next.
CMainPanelHost g_panelHost;

} // namespace

void RegisterDevicePropertiesDialog(std::function<BOOL(CIRDevice* device)> run)
{
    DeviceProperties() = std::move(run);
}

// Hands out the store's own list, not a copy; null without a store, which the callers below turn
// into 0 or null.
QList<CIRDevice*>* CQuilvane2Dlg::Devices() const
{
    return m_pStore ? &m_pStore->GetDevices() : nullptr;
}

int CQuilvane2Dlg::GetDeviceCount() const
{
    const QList<CIRDevice*>* devices = Devices();
    return devices ? int(devices->size()) : 0;
}

CIRDevice* CQuilvane2Dlg::GetDevice(int index) const
{
    const QList<CIRDevice*>* devices = Devices();
    // value() gives null for an index out of range, so no bounds check is needed here.
    return devices ? devices->value(index) : nullptr;
}

int CQuilvane2Dlg::GetDeviceIndex(CObject* device) const
{
    const QList<CIRDevice*>* devices = Devices();
    // A null or unknown device makes indexOf give -1, which is raised to 0; the result alone does
    // not tell it from the first device.
    return devices ? std::max<int>(0, int(devices->indexOf(dynamic_cast<CIRDevice*>(device)))) : 0;
}

CIRDevice* CQuilvane2Dlg::GetTabDevice(int index) const
{
    return m_pWnd ? m_pWnd->Tabs()->GetTabDevice(index) : nullptr;
}

// Gives -1 without a window, and also when the strip has no tabs.
int CQuilvane2Dlg::GetSelectedTab() const
{
    return m_pWnd ? m_pWnd->Tabs()->currentIndex() : -1;
}

void CQuilvane2Dlg::InsertDeviceTab(CIRDevice* device, int index)
{
    // Inserting can change the current index, for instance with the first tab of an empty strip.
    // The signal is held back, so the caller has to select a tab afterwards. The window must
    // exist.
    const QSignalBlocker quiet(m_pWnd->Tabs());
    m_pWnd->Tabs()->InsertDeviceTab(device, index);
}

void CQuilvane2Dlg::RebuildTabs(BOOL bKeepSelection)
{
    if (!m_pWnd)
        return;
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    // Either the tab now selected, whose index is corrected below as tabs come and go, or the
    // index the store remembers, which is used as it is.
    int selected = bKeepSelection ? tabs->currentIndex() : (m_pStore ? m_pStore->GetSelectedTab() : 0);
    const QSignalBlocker quiet(tabs);
    {
        const CTabCtrlDyn::CInsertBatch batch(*tabs);
        for (int i = 0; i < GetDeviceCount(); ++i) {
            // With devices A, B, C and tabs A, C, round 1 finds C where B belongs and inserts B
            // there; a selection on C moves from 1 to 2, and round 2 then matches. This relies on
            // the existing tabs being in device order.
            if (tabs->GetTabDevice(i) == GetDevice(i))
                continue;
            tabs->InsertDeviceTab(GetDevice(i), i);
            if (bKeepSelection && i <= selected)
                ++selected;
        }
    }
    // Runs from the end so that a deletion does not shift tabs still to be visited. In the example
    // above, deleting a hidden B takes the selection from 2 back to 1, still on C. In Learn Mode
    // nothing is removed.
    for (int i = tabs->count() - 1; i >= 0 && !g_bLearnMode; --i) {
        const CIRDevice* device = tabs->GetTabDevice(i);
        if (!device || !(device->m_wFlags & DEVF_HIDE_OUTSIDE_LEARN))
            continue;
        tabs->DeleteItem(i);
        // If the selected tab itself goes, its left neighbour is selected; from index 0 this gives
        // -1, which SelectTab raises to 0.
        if (bKeepSelection && i <= selected)
            --selected;
    }
    SelectTab(selected);
    tabs->tabBar()->update();
}

int CQuilvane2Dlg::SelectTab(int index)
{
    if (!m_pWnd)
        return -1;
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    // With three tabs, 5 becomes 2 and -1 becomes 0. An empty strip is handled apart, since clamp
    // needs an upper bound not below the lower one.
    const int used = tabs->count() > 0 ? std::clamp(index, 0, tabs->count() - 1) : -1;
    {
        const QSignalBlocker quiet(tabs);
        tabs->setCurrentIndex(used);
    }
    // Called directly because the signal was blocked, and so also when the index did not change:
    // selecting the same tab closes its panel and shows it again.
    OnTabSelChange();
    return used;
}

// Accepts a device or a clickable item on one. Tab 0 is selected when the object leads to no
// device or the device has no tab, as when it is hidden outside Learn Mode.
void CQuilvane2Dlg::SelectTabOf(CObject* object)
{
    CIRDevice* device = dynamic_cast<CIRDevice*>(object);
    if (!device) {
        CQuilvaneButton* clickable = AsClickable(object);
        device = clickable ? clickable->GetDevice() : nullptr;
    }
    int index = 0;
    for (int i = 0; device && i < m_pWnd->Tabs()->count(); ++i) {
        if (GetTabDevice(i) == device)
            index = i;
    }
    SelectTab(index);
}

// The panel of the tab left goes; the tab's device becomes current and shows its panel, or with no tab
// selected the notice shows.
void CQuilvane2Dlg::OnTabSelChange()
{
    if (!m_pWnd)
        return;
    // A device deleted since it was current has closed its panel already.
    if (m_pCurrentDevice && Devices() && Devices()->contains(m_pCurrentDevice))
        m_pCurrentDevice->ClosePanel();
    m_pCurrentDevice = nullptr;
    delete m_pHiddenTabsNotice;
    const int selected = GetSelectedTab();
    if (selected < 0) {
        ShowHiddenTabsNotice();
    } else {
        m_pCurrentDevice = GetTabDevice(selected);
        // Stored only when a tab is selected, so the remembered index is not overwritten with -1
        // while all tabs are hidden.
        if (m_pStore)
            m_pStore->SetSelectedTab(selected);
        ShowCurrentPanel();
    }
    UpdateMenuState();
}

// In the strip's display area, over its (empty) pages.
void CQuilvane2Dlg::ShowCurrentPanel()
{
    if (!m_pCurrentDevice)
        return;
    SetPanelHost(&g_panelHost);
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    QRect area = tabs->rect();
    // Uses the size hint, which does not depend on the bar having been laid out yet. setTop keeps
    // the bottom edge, so the area shrinks by the bar's height.
    area.setTop(tabs->tabBar()->sizeHint().height());
    m_pCurrentDevice->ShowPanel(tabs, area, m_szPanelPixels);
    m_pCurrentDevice->GetPanel()->setFocus();
}

// Centred in the strip's display area, two pixels to the left.
void CQuilvane2Dlg::ShowHiddenTabsNotice()
{
    CTabCtrlDyn* tabs = m_pWnd->Tabs();
    auto* notice = new QLabel(QStringLiteral("All device tabs are hidden.\nGo to Learn Mode to view them."), tabs);
    notice->setObjectName(QString::number(IDD_HIDDEN_TABS_NOTICE));
    notice->setFont(DialogFont(IDD_HIDDEN_TABS_NOTICE));
    notice->setAlignment(Qt::AlignCenter);
    // The label takes its final size here, after text and font are set, because the centring below
    // uses that size.
    notice->adjustSize();
    QRect area = tabs->rect();
    area.setTop(tabs->tabBar()->height());
    QRect place(QPoint(), notice->size());
    place.moveCenter(area.center());
    notice->move(place.topLeft() - QPoint(2, 0));
    // A child added to a window already on screen stays hidden until it is shown explicitly.
    notice->show();
    m_pHiddenTabsNotice = notice;
}
