// The main window's services to other parts: devices by name, reference counts, the program for a file, and
// the user guidance with the window's side of it (where each tip points, its timer and balloon).
#include "app/AppGlobals.h"
#include "app/BalloonHelp.h"
#include "app/Configuration.h"
#include "app/DesktopApps.h"
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "app/WindowFrame.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonKit.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/LastError.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WinError.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>

namespace
{

// Looks up devices and programs for other parts and links the user guidance to the main window.
// Guidance events enter through OnGuidanceEvent, which makes the CGuidance object when the first
// switch event arrives and hands it a site; that site supplies timers, the balloon and a screen
// point for each tip. A tip whose target is not there gets no anchor. The device searches walk the
// device list in order, and the colour calls work only when the store is a CConfiguration.
// GetProgramForFile resolves links first, then looks for an executable file, then for the
// desktop's program for the type.
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr UINT IDS_BUTTON_ACTION = 2184;
constexpr int kSmallIconHeight = 16;

// Gives the middle of the top edge, three pixels down: left 10, right 50 and top 20 give (30, 23).
QPoint TopCentre(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, rect.top + 3};
}

// Depth first through groups, in the device's item order.
template <class T> T* FirstItemOf(CObject* item)
{
    // The item itself is tested before its children, so a search for CButtonGroup returns the
    // outermost group and does not descend into it.
    if (auto* found = dynamic_cast<T*>(item))
        return found;
    if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            if (T* found = FirstItemOf<T>(group->GetItemAt(i)))
                return found;
    }
    return nullptr;
}

template <class T> T* FirstItemOf(const CIRDevice* device)
{
    // A null device ends the loop at once and gives nullptr, so callers can pass
    // GetCurrentDevice() unchecked.
    for (int i = 0; device && i < device->GetItemCount(); ++i)
        if (T* found = FirstItemOf<T>(device->GetItemAt(i)))
            return found;
    return nullptr;
}

// Covers labels, buttons and group boxes; other widgets, and null, give an empty string, which
// ButtonActionChild skips.
QString WidgetText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}

// The main window's side of the guidance.
class CMainGuidanceSite : public IGuidanceSite
{
public:
    explicit CMainGuidanceSite(CQuilvane2Dlg& dlg) : m_dlg(dlg) {}

    std::unique_ptr<IGuidanceBalloon> CreateBalloon() override { return std::make_unique<CBalloonHelp>(); }
    bool IsLearnMode() const override { return g_bLearnMode != 0; }
    void StartTimer(UINT id, int ms) override { m_dlg.SetTimer(id, UINT(ms)); }
    void StopTimer(UINT id) override { m_dlg.KillTimer(id); }
    bool HasButtonKit() const override { return m_dlg.GetButtonKit() != nullptr; }
    QWidget* MainWindow() const override { return m_dlg.GetWindow(); }

    // Returns nullopt when the tip's target is missing, hidden or not open. The lookup also has a
    // side effect: tips 6, 9 and 10 raise the window they point at.
    std::optional<GuidanceAnchor> TipAnchor(int tip) override
    {
        auto* wnd = dynamic_cast<CMainDialogWindow*>(m_dlg.GetWindow());
        if (!wnd)
            return std::nullopt;
        QMenuBar* bar = wnd->MenuBar();
        const bool hasMenu = bar && !bar->isHidden();
        switch (tip) {
        case 1:
            if (hasMenu)
                return GuidanceAnchor{{kSmallIconHeight, 6}, true};
            break;
        case 2:
        case 11:
            if (hasMenu && bar->actions().size() > 2) {
                const QRect item = bar->actionGeometry(bar->actions().at(tip == 2 ? 2 : 3));
                return GuidanceAnchor{bar->mapToGlobal(item.center()), false};
            }
            break;
        case 3: {
            const QTabBar* tabs = wnd->Tabs()->tabBar();
            return GuidanceAnchor{tabs->mapToGlobal(tabs->tabRect(tabs->currentIndex()).center()), false};
        }
        case 4:
            if (auto* group = FirstItemOf<CButtonGroup>(m_dlg.GetCurrentDevice()))
                return GuidanceAnchor{TopCentre(group->GetLayoutRect(true)), false};
            break;
        case 5:
        case 7:
        case 8:
            if (auto* button = FirstItemOf<CUserButton>(m_dlg.GetCurrentDevice()))
                return GuidanceAnchor{TopCentre(button->GetLayoutRect(true)), false};
            break;
        case 6:
            // While a sheet is open a click on the panel picks an object for it: the tip waits until it closes.
            if (QWidget* kit = m_dlg.GetButtonKit(); kit && !g_pActivePropSheet) {
                kit->raise();
                const QRect frame = WindowFrame(*kit);
                // A quarter along the top edge: a frame at left 200 with width 400 gives x = 300.
                return GuidanceAnchor{{frame.left() + frame.width() / 4, frame.top()}, false};
            }
            break;
        case 9:
            if (QWidget* sheet = g_pActivePropSheet) {
                sheet->raise();
                const QRect frame = WindowFrame(*sheet);
                return GuidanceAnchor{{frame.center().x(), frame.top()}, false};
            }
            break;
        case 10:
            if (QWidget* sheet = g_pActivePropSheet) {
                sheet->raise();
                if (const QWidget* child = ButtonActionChild(sheet)) {
                    // A child's own position is relative to its parent, so its origin is mapped to
                    // the screen before the point is taken.
                    const QRect rect(child->mapToGlobal(QPoint()), child->size());
                    return GuidanceAnchor{{rect.left() + rect.width() / 4, rect.top() + 3}, false};
                }
            }
            break;
        default:
            break;
        }
        return std::nullopt;
    }

private:
    static const QWidget* ButtonActionChild(const QWidget* sheet)
    {
        const QString text = LoadResString(IDS_BUTTON_ACTION);
        for (const QWidget* child : sheet->findChildren<QWidget*>()) {
            // Button texts carry mnemonic marks, so "Button &Action" has to lose its ampersand
            // before it can match.
            const QString own = WidgetText(child).remove(QLatin1Char('&'));
            // Widgets without text are passed over first; otherwise they would match if the
            // resource text came back empty. The English text is accepted besides the resource's.
            if (!own.isEmpty() && (own == text || own == QLatin1String("Button Action")))
                return child;
        }
        return nullptr;
    }

    CQuilvane2Dlg& m_dlg;
};

} // namespace

void CQuilvane2Dlg::SetGuidanceSite(std::unique_ptr<IGuidanceSite> site)
{
    // The guidance was built on the old site, so it goes before the assignment destroys that site.
    // The next switch event makes a new one on the new site.
    m_pGuidance.reset();
    m_pGuidanceSite = std::move(site);
}

// While the guidance is off only switching it on counts: what is learned meanwhile is forgotten at the switch.
void CQuilvane2Dlg::OnGuidanceEvent(int event, int value)
{
    // A switch event passes even without a guidance object, because it is what creates one; the
    // others need a balloon to exist.
    if (event != GUIDE_SWITCH && (!m_pGuidance || !m_pGuidance->Balloon()))
        return;
    if (!m_pGuidance) {
        // A site given earlier through SetGuidanceSite is kept; the main window's own is the
        // default.
        if (!m_pGuidanceSite)
            m_pGuidanceSite = std::make_unique<CMainGuidanceSite>(*this);
        m_pGuidance = std::make_unique<CGuidance>(*m_pGuidanceSite);
    }
    m_pGuidance->OnEvent(event, value);
}

// Keeps three things in step: the option bit, the menu's check mark and the guidance itself. The
// bit and the mark are set before the events are sent. Switching on sends two events, 2 and then
// 0; switching off sends 1.
void CQuilvane2Dlg::SetGuidance(BOOL bOn)
{
    if (bOn)
        g_dwOptions |= OPT_USER_GUIDANCE;
    else
        g_dwOptions &= ~OPT_USER_GUIDANCE;
    if (auto* wnd = dynamic_cast<CMainDialogWindow*>(GetWindow()); wnd && wnd->MenuBar()) {
        if (QAction* item = FindCommand(wnd->MenuBar(), ID_USER_GUIDANCE))
            item->setChecked(bOn);
    }
    if (bOn) {
        OnGuidanceEvent(GUIDE_SWITCH, 2);
        OnGuidanceEvent(GUIDE_SWITCH, 0);
    } else {
        OnGuidanceEvent(GUIDE_SWITCH, 1);
    }
}

// Line breaks and tabs are taken out of the device's name but not out of the argument, so a device
// named "Living\r\nRoom" is found as "LivingRoom". Case counts, the first match wins, and device
// is left untouched when nothing matches.
BOOL CQuilvane2Dlg::FindDeviceByName(const QString& name, CIRDevice*& device) const
{
    for (int i = 0; i < GetDeviceCount(); ++i) {
        CIRDevice* candidate = GetDevice(i);
        QString own = candidate->GetName();
        own.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
        if (own == name) {
            device = candidate;
            return true;
        }
    }
    return false;
}

// Adds up what each device returns for the target; the same report callback is handed to every
// device.
int CQuilvane2Dlg::CountReferences(CObject* target, const std::function<void(CObject*, UINT)>& report) const
{
    int count = 0;
    for (int i = 0; i < GetDeviceCount(); ++i)
        count += GetDevice(i)->ReportReferences(target, report);
    return count;
}

BOOL CQuilvane2Dlg::AddCustomColor(COLORREF color)
{
    auto* config = dynamic_cast<CConfiguration*>(m_pStore.get());
    return config ? config->AddCustomColor(color) : false;
}

// Points into the configuration's own colours, not at a copy, so writes through it change them.
// Null when the store is missing or of another type.
COLORREF* CQuilvane2Dlg::GetCustomColors()
{
    auto* config = dynamic_cast<CConfiguration*>(m_pStore.get());
    return config ? config->m_acrCustomColors.data() : nullptr;
}

void CQuilvane2Dlg::WinHelp(DWORD data, UINT command)
{
    theApp.WinHelp(data, command);
}

// Zero means success; GetProgramForFile then goes on with path as this call left it.
DWORD CQuilvane2Dlg::ResolveShortcut(QString& path)
{
    return ResolveDesktopLink(path);
}

// The path keeps its case: only the extension is compared without it.
int CQuilvane2Dlg::GetProgramForFile(const QString& file, QString& program)
{
    // Returns 1 when the file is itself the program, 0 when another program opens it, -1 for a
    // link that does not resolve, -3 when no desktop file is found for its type and -4 when that
    // one yields no executable. Program is written only for 1 and 0; the last error is set on
    // every path.
    QString path = file;
    const QFileInfo link(path);
    if (link.isSymLink() || link.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        if (const DWORD error = ResolveShortcut(path)) {
            SetLastError(error);
            return -1;
        }
    }
    // Built anew because resolving may have changed path; the earlier object still describes the
    // link.
    const QFileInfo info(path);
    // Directories usually carry the execute permission too, so isFile() keeps them out.
    if (info.isFile() && info.isExecutable()) {
        program = path;
        SetLastError(ERROR_SUCCESS);
        return 1;
    }
    const QString desktopFile = DesktopFileForMimeType(MimeTypeForFileName(path));
    if (desktopFile.isEmpty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return -3;
    }
    DESKTOP_ENTRY entry;
    // An unreadable entry and a command line without an executable both end as an empty string,
    // and so as -4.
    const QString executable =
        ReadDesktopEntry(desktopFile, entry) ? ExecutableOfArguments(ExpandDesktopExec(entry, path)) : QString();
    if (executable.isEmpty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -4;
    }
    program = executable;
    SetLastError(ERROR_SUCCESS);
    return 0;
}
