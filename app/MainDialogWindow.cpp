#include "app/MainDialogWindow.h"

#include "app/AppGlobals.h"
#include "app/Guidance.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "panels/IRDevicePanel.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QShortcut>

namespace
{

// The window's numbered messages go to its owner.
class CMainWindowTarget : public CMessageTarget
{
public:
    CMainWindowTarget(CQuilvane2Dlg& owner, QObject* parent) : CMessageTarget(parent), m_owner(owner) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return m_owner.OnMessage(message, wParam, lParam);
    }

private:
    CQuilvane2Dlg& m_owner;
};

template <typename Widget> Widget* MakeControl(QWidget* parent, UINT id)
{
    auto* control = new Widget(parent);
    control->setObjectName(QString::number(id));
    return control;
}

} // namespace

CMainDialogWindow::CMainDialogWindow(CQuilvane2Dlg& owner)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_owner(owner), m_pTarget(new CMainWindowTarget(owner, this)),
      m_tabDevices(MakeControl<CTabCtrlDyn>(this, IDC_TAB_DEVICES)),
      m_stStatusLine(MakeControl<QLabel>(this, IDC_STATUS_LINE)),
      m_stSendLamp(MakeControl<QLabel>(this, IDC_SEND_LAMP)),
      m_stReceiveLamp(MakeControl<QLabel>(this, IDC_RECEIVE_LAMP))
{
    setObjectName(QString::number(CQuilvane2Dlg::IDD));
    m_stStatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    for (QLabel* lamp : {m_stSendLamp, m_stReceiveLamp})
        lamp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BuildSystemMenu();
    BuildMenus();
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { m_owner.OnMessage(WM_HELP, 0, 0); });
}

CMainDialogWindow::~CMainDialogWindow() = default;

// "Learn Mode" and a separator before Close; maximising and sizing are not offered at all. The menu opens
// with Alt+Space, as a system menu does, and with a right click on the window's free area.
void CMainDialogWindow::BuildSystemMenu()
{
    m_pSystemMenu = new QMenu(this);
    m_pSystemMenu->setObjectName(QStringLiteral("SystemMenu"));
    m_pLearnModeItem = m_pSystemMenu->addAction(QStringLiteral("Learn Mode"));
    m_pLearnModeItem->setObjectName(QString::number(IDM_LEARN_MODE));
    m_pLearnModeItem->setCheckable(true);
    // The owner decides the check mark: undo the toggle the click made before handing on the command.
    connect(m_pLearnModeItem, &QAction::triggered, this, [this](bool checked) {
        m_pLearnModeItem->setChecked(!checked);
        SendSysCommand(IDM_LEARN_MODE);
    });
    m_pSystemMenu->addSeparator();
    QAction* close = m_pSystemMenu->addAction(QStringLiteral("Close"));
    connect(close, &QAction::triggered, this, [this] { SendSysCommand(SC_CLOSE); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this, [this] { m_pSystemMenu->popup(mapToGlobal(QPoint(0, 0))); });
}

void CMainDialogWindow::BuildMenus()
{
    MainMenuHandlers handlers;
    handlers.command = [this](UINT id) { m_owner.OnMessage(WM_COMMAND, id, 0); };
    handlers.hover = [this](UINT id) { m_owner.ShowMenuHelp(id, 0); };
    handlers.closed = [this] { m_owner.ShowMenuHelp(0, 0xFFFF); };
    m_pMainMenu = BuildMainMenu(this, handlers);
    // The desktop keeps Alt+Space and the title bar's menu for itself: the window menu's items stand in the
    // File menu too, the same actions, so that their check mark and greying are one.
    QMenu* file = m_pMainMenu->actions().constFirst()->menu();
    QAction* exit = FindCommand(file, ID_APP_EXIT);
    file->insertActions(exit, m_pSystemMenu->actions());
    file->insertSeparator(exit);
    m_pDeviceTabMenu = BuildDeviceTabMenu(this, handlers);
}

void CMainDialogWindow::SendSysCommand(unsigned command)
{
    m_owner.OnMessage(WM_SYSCOMMAND, command, 0);
}

void CMainDialogWindow::ChangeStateQuietly(const std::function<void()>& change)
{
    m_bOwnStateChange = true;
    change();
    m_bOwnStateChange = false;
}

void CMainDialogWindow::DefaultMinimize()
{
    ChangeStateQuietly([this] { showMinimized(); });
}

void CMainDialogWindow::DefaultRestore()
{
    ChangeStateQuietly([this] { showNormal(); });
}

void CMainDialogWindow::ForgetMinimized()
{
    ChangeStateQuietly([this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
}

void CMainDialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    SendSysCommand(SC_CLOSE);
}

// The window system minimises and restores first and tells afterwards (the task bar, the window manager's
// own buttons); the owner then decides, and with the tray icon it hides the window instead of minimising.
void CMainDialogWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ThemeChange)
        m_owner.OnMessage(WM_THEMECHANGED, 0, 0);
    // The tips pause while the program is in the background; moving among its own windows changes nothing.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow() && !isMinimized())
            m_owner.OnGuidanceEvent(GUIDE_WINDOW, 2);
        else if (!QApplication::activeWindow())
            m_owner.OnGuidanceEvent(GUIDE_WINDOW, 3);
    }
    if (event->type() != QEvent::WindowStateChange || m_bOwnStateChange)
        return;
    const bool bWasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (isMinimized() != bWasMinimized)
        SendSysCommand(bWasMinimized ? SC_RESTORE : SC_MINIMIZE);
}

// The device panel takes the right button itself: the objects on it always, its free space in Learn Mode
// (the panel's own menu). The window menu would open on the press, before their menus open on the release,
// and take that release from them.
bool CMainDialogWindow::PanelTakesRightButton(QPoint pos) const
{
    QWidget* hit = childAt(pos);
    for (QWidget* widget = hit; widget && widget != this; widget = widget->parentWidget()) {
        if (dynamic_cast<CIRDevicePanel*>(widget))
            return widget != hit || g_bLearnMode;
    }
    return false;
}

void CMainDialogWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse && PanelTakesRightButton(event->pos()))
        return;
    m_owner.OnGuidanceEvent(GUIDE_MENU, 1);
    m_pSystemMenu->popup(event->globalPos());
}

// A balloon pointing into the window would be left behind.
void CMainDialogWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (isVisible())
        m_owner.OnGuidanceEvent(GUIDE_WINDOW, 4);
}
