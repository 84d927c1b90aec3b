/*
 * Turns keyboard, wheel and mouse input on a device's panel into tab changes, button clicks, menus
 * and drags of all items at once. A key press is offered to the Learn Mode editing keys first,
 * then to the Alt and Ctrl combinations, and last to the buttons' key triggers. A move of all
 * items begins in mousePressEvent, which sets the device's m_bMovingAll and the clip rectangle;
 * later mouse events go to the item windows until EndMoveAll clears the flag. The keyboard, focus
 * and menu handlers share m_nKeyboardItem, an index that is checked again at each use.
 */
#include "panels/IRDevicePanel.h"

#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelDrag.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/VirtualKeys.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace
{
constexpr int kPanelTemplateId = 115;
constexpr UINT ID_CLIPBOARD_CLONE = 239;
constexpr int kGuidanceMenu = 3;
constexpr int kWheelStep = 120;
constexpr DWORD kHelpLearnMode = 0x101;
constexpr DWORD kHelpPanel = 0x20073;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_RIGHT = 0x27;

// The cursor shape follows Ctrl and Shift: the pointer is put where it is, which the windows under it see.
void ResetCursor()
{
    QCursor::setPos(QCursor::pos());
}

} // namespace

CIRDevicePanel::CIRDevicePanel(CIRDevice& device, QWidget* parent) : QWidget(parent), m_device(device)
{
    setObjectName(QString::number(kPanelTemplateId));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held, and mouseMoveEvent could
    // not change the cursor for Ctrl beforehand.
    setMouseTracking(true);
    setWindowTitle(device.GetName());
}

// Packs a key into one number that ClickKeyTrigger compares with each button's trigger: virtual
// key in the low byte, Ctrl 0x200, Shift 0x400, scan code from bit 16, the extended flag at bit 24
// and Alt at bit 29. Scan 0x4B, extended, virtual key 0x25 with Ctrl gives 0x14B0225. A key that
// cannot be mapped gives 0, which clicks nothing.
DWORD CIRDevicePanel::KeyTriggerCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    WIN_KEY key;
    if (!WinKeyOfKeyEvent(qtKey, modifiers & Qt::KeypadModifier, nativeScanCode, key))
        return 0;
    DWORD flags = key.scan & 0xFF;
    if (key.extended)
        flags |= 0x100;
    if (modifiers & Qt::AltModifier)
        flags |= 0x2000;
    DWORD code = ((flags & 0x21FF) << 16) | key.vk;
    if (modifiers & Qt::ShiftModifier)
        code |= 0x400;
    if (modifiers & Qt::ControlModifier)
        code |= 0x200;
    return code;
}

// Paints only if the panel has a fill of its own; otherwise the background behind it shows
// through.
void CIRDevicePanel::paintEvent(QPaintEvent*)
{
    COLORREF fill = 0;
    if (m_device.m_cdPanel.m_bySetFlags & CColor_Def::kFillSet) {
        m_device.GetColor(CLRSEL_FILL, &fill);
        QPainter(this).fillRect(rect(), ColorOf(fill));
    }
}

// The panel wants every key, Tab among them.
bool CIRDevicePanel::event(QEvent* event)
{
    // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so both Tab keys
    // are sent there directly.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

// The order of the tests is the order of precedence, and each branch that takes the key returns
// before the next one sees it.
void CIRDevicePanel::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // Escape never closes anything
    // While a widget holds the mouse, as during a drag, keys do nothing.
    if (QWidget::mouseGrabber())
        return;
    ResetCursor();
    const int key = event->key();
    // A modifier pressed alone only updates the cursor.
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return;
    if (ButtonHost().IsLearnMode() && LearnModeKey(*event))
        return;
    WIN_KEY win;
    if (!WinKeyFromQt(key, event->modifiers() & Qt::KeypadModifier, win))
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::AltModifier) {
        // Codes below 32, such as Escape (27), are ignored so that Qt passes them to the parent;
        // from Space (32) on, Alt goes to the main menu.
        if (win.vk < 32)
            event->ignore();
        else
            PanelHost().OpenMainMenu(key);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        // With a second argument of 0 the first is a tab index: Ctrl+1 to Ctrl+9 give 0 to 8, and
        // Ctrl+0 stands for the tenth tab, index 9.
        if (win.vk == '0') {
            PanelHost().SelectTab(9, 0);
            return;
        }
        if (win.vk >= '1' && win.vk <= '9') {
            PanelHost().SelectTab(int(win.vk) - '1', 0);
            return;
        }
        // With a second argument of 1 the first is a step from the current tab.
        if (win.vk == VK_LEFT || win.vk == VK_RIGHT) {
            PanelHost().SelectTab(win.vk == VK_LEFT ? -1 : 1, 1);
            return;
        }
    }
    // Ctrl combinations not used for tabs get here too and can click a button.
    m_device.ClickKeyTrigger(KeyTriggerCode(key, modifiers, event->nativeScanCode()));
    // Plain F1 opens help even if it has just clicked a button as a key trigger.
    if (key == Qt::Key_F1 && !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        PanelHost().Help(ButtonHost().IsLearnMode() ? kHelpLearnMode : kHelpPanel);
}

// Keys that edit rather than click: they reach the items and their menus.
bool CIRDevicePanel::LearnModeKey(const QKeyEvent& event)
{
    // The keypad flag is dropped so that arrow keys reported as keypad keys are still recognised.
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (key == Qt::Key_F10 && held == Qt::ShiftModifier) {
        OpenKeyboardMenu();
        return true;
    }
    // With Ctrl, Alt or Meta held the key is handed back, so Ctrl+Left and Ctrl+Right still change
    // tabs in Learn Mode.
    if (held & ~Qt::ShiftModifier)
        return false;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Past the last item (or the first) Tab goes on to the window's next control, the tab strip.
        if (!MoveKeyboardItem(key == Qt::Key_Tab ? 1 : -1, false))
            focusNextPrevChild(key == Qt::Key_Tab);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        MoveKeyboardItem(1, true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        MoveKeyboardItem(-1, true);
        return true;
    default:
        return false;
    }
}

// Returns null when no item is chosen, or when the list has become shorter than the remembered
// index.
CQuilvaneButton* CIRDevicePanel::KeyboardItem() const
{
    if (m_nKeyboardItem < 0 || m_nKeyboardItem >= m_device.GetItemCount())
        return nullptr;
    return dynamic_cast<CQuilvaneButton*>(m_device.GetItemAt(m_nKeyboardItem));
}

void CIRDevicePanel::HighlightKeyboardItem(bool bOn)
{
    if (CQuilvaneButton* item = KeyboardItem())
        item->SetHighlight(bOn);
}

// From none to the first item or the last; past the end around to the other end, or else to none (FALSE).
bool CIRDevicePanel::MoveKeyboardItem(int step, bool bWrap)
{
    const int count = m_device.GetItemCount();
    // The old highlight has to go before the index changes, because HighlightKeyboardItem finds
    // the item through it.
    HighlightKeyboardItem(false);
    const bool bFromNone = m_nKeyboardItem < 0 || m_nKeyboardItem >= count;
    const int next = bFromNone ? (step > 0 ? 0 : count - 1) : m_nKeyboardItem + step;
    // With three items and wrapping, a step forward from 2 gives (3 + 3) % 3 = 0 and a step back
    // from 0 gives (-1 + 3) % 3 = 2. Without wrapping both give -1. The test of count avoids a
    // division by zero on an empty panel.
    m_nKeyboardItem = next >= 0 && next < count ? next : (bWrap && count ? (next + count) % count : -1);
    HighlightKeyboardItem(true);
    return m_nKeyboardItem >= 0;
}

// The item's menu opens at its middle, as its right-click would; the item's window decides whether it opens.
void CIRDevicePanel::OpenKeyboardMenu()
{
    QWidget* window = KeyboardItem() ? ItemWindowOf(m_device.GetItemAt(m_nKeyboardItem)) : nullptr;
    // With no item chosen, or one without a window, the panel's own menu opens at its centre.
    if (!window) {
        ShowContextMenu(mapToGlobal(rect().center()), rect().center());
        return;
    }
    const QPoint middle = window->rect().center();
    // The event can live on the stack because sendEvent returns only after it has been handled.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, middle, window->mapToGlobal(middle));
    QCoreApplication::sendEvent(window, &menu);
}

// The Menu key: in Learn Mode the panel's and its items' menus, else the window's own.
void CIRDevicePanel::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse requests are passed over because mousePressEvent already opens the menu on a right
    // click.
    if (event->reason() != QContextMenuEvent::Keyboard || !ButtonHost().IsLearnMode()) {
        event->ignore();
        return;
    }
    event->accept();
    OpenKeyboardMenu();
}

void CIRDevicePanel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Losing the focus removes the highlight but keeps the index, so the same item lights up again
    // here.
    if (ButtonHost().IsLearnMode())
        HighlightKeyboardItem(true);
}

// A menu highlights its item itself and gives the highlight back.
void CIRDevicePanel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        HighlightKeyboardItem(false);
}

void CIRDevicePanel::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // Letting go of Ctrl or Shift changes the cursor as well.
    ResetCursor();
}

// Rolling away from the user goes to earlier tabs, a step for each 120 of delta gathered.
void CIRDevicePanel::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (QWidget::mouseGrabber())
        return;
    CPanelHost& host = PanelHost();
    // The total lives in the panel host, so it carries over from one panel to the next.
    host.m_nWheelAccumulator = qint16(host.m_nWheelAccumulator + event->angleDelta().y());
    if (std::abs(host.m_nWheelAccumulator) >= kWheelStep) {
        // Three deltas of 40 make 120 and go one tab back; a single 250 goes two back, and the
        // remaining 10 is dropped when the total is cleared.
        const int step = -(host.m_nWheelAccumulator / kWheelStep);
        host.m_nWheelAccumulator = 0;
        host.SelectTab(step, 1);
    }
}

// Items that have no window are left out. The list is built anew for each event, so it follows
// changes to the items.
QList<QWidget*> CIRDevicePanel::ItemWindows() const
{
    QList<QWidget*> windows;
    for (int i = 0; i < m_device.GetItemCount(); ++i) {
        if (QWidget* window = ItemWindowOf(m_device.GetItemAt(i)))
            windows.append(window);
    }
    return windows;
}

// A right click opens the panel's menu, and Ctrl with the left button starts moving all items;
// both work only in Learn Mode.
void CIRDevicePanel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QPoint point = event->position().toPoint();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool learn = ButtonHost().IsLearnMode();
    if (event->button() == Qt::RightButton) {
        // No menu opens with Ctrl held or while a click sink is waiting.
        if (learn && !ctrl && !ButtonHost().IsClickSinkWaiting())
            ShowContextMenu(event->globalPosition().toPoint(), point);
        return;
    }
    if (event->button() != Qt::LeftButton || !learn || !ctrl || (modifiers & Qt::ShiftModifier))
        return;
    const QList<QWidget*> windows = ItemWindows();
    if (windows.isEmpty())
        return;
    // Set only once there is a window to move, and before the windows receive the press.
    m_device.m_bMovingAll = 1;
    QRect all;
    for (QWidget* window : windows)
        all |= window->geometry();
    // The pointer may go only as far as keeps every item inside the panel.
    const QRect clip(QPoint(point.x() - all.left(), point.y() - all.top()),
                     QPoint(width() - 1 - (all.right() - point.x()), height() - 1 - (all.bottom() - point.y())));
    // Stored in screen coordinates because ClampToClip works on global positions. In a panel 400
    // wide, with items from x 50 to 149 and the pointer at 80, the pointer may go from 30, where
    // the items touch the left edge, to 399 - 69 = 330, where they touch the right one.
    m_rcClip = QRect(mapToGlobal(clip.normalized().topLeft()), clip.normalized().size());
    const QPoint global = event->globalPosition().toPoint();
    for (QWidget* window : windows) {
        if (auto* target = dynamic_cast<IPanelDragTarget*>(window))
            target->LButtonDown(modifiers, event->buttons(), point, global);
    }
}

// std::clamp needs an upper bound no smaller than the lower one, which the inner std::max ensures
// even for an empty clip; the position is then pinned to its left or top.
QPoint CIRDevicePanel::ClampToClip(QPoint globalPos) const
{
    return QPoint(std::clamp(globalPos.x(), m_rcClip.left(), std::max(m_rcClip.left(), m_rcClip.right())),
                  std::clamp(globalPos.y(), m_rcClip.top(), std::max(m_rcClip.top(), m_rcClip.bottom())));
}

void CIRDevicePanel::mouseMoveEvent(QMouseEvent* event)
{
    // While no move is going on, the handler only shows by the cursor whether Ctrl with the left
    // button would start one.
    if (!m_device.m_bMovingAll) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const bool bMoveAll =
            ButtonHost().IsLearnMode() && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier);
        if (bMoveAll)
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return;
    }
    // The move ends as soon as the buttons and modifiers no longer count as a drag, without
    // waiting for a release.
    if (!IsDragFlags(event->modifiers(), event->buttons())) {
        EndMoveAll(event->position().toPoint());
        return;
    }
    // Every window gets the same clamped position, so the items keep their distances and stop
    // together at the panel's edge.
    const QPoint global = ClampToClip(event->globalPosition().toPoint());
    for (QWidget* window : ItemWindows()) {
        if (auto* target = dynamic_cast<IPanelDragTarget*>(window))
            target->MouseMove(event->modifiers(), event->buttons(), global);
    }
}

void CIRDevicePanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_device.m_bMovingAll)
        EndMoveAll(event->position().toPoint());
}

void CIRDevicePanel::EndMoveAll(QPoint point)
{
    for (QWidget* window : ItemWindows()) {
        if (auto* target = dynamic_cast<IPanelDragTarget*>(window))
            target->LButtonUp(point);
    }
    // Cleared after the windows have had their release, so the flag is still set while they handle
    // it.
    m_device.m_bMovingAll = 0;
}

// popup returns at once, so the menu is held in a member and cleaned up when it hides. Both
// coordinates are needed: the global one places the menu, the panel one places the clone.
void CIRDevicePanel::ShowContextMenu(QPoint globalPos, QPoint point)
{
    PanelHost().GuidanceEvent(kGuidanceMenu, 0);
    // A menu left from an earlier call is removed first, as m_pMenu holds only one.
    delete m_pMenu;
    m_pMenu = new QMenu(this);
    QAction* clone = m_pMenu->addAction(QStringLiteral("Create Clipboard Clone"));
    clone->setObjectName(QString::number(ID_CLIPBOARD_CLONE));
    clone->setData(ID_CLIPBOARD_CLONE);
    clone->setEnabled(PanelHost().GetCopiedButton() != nullptr);
    QObject::connect(clone, &QAction::triggered, this,
                     [this, point] { m_device.OnCommand(ID_CLIPBOARD_CLONE, point); });
    ConnectMenuHelp(m_pMenu);
    QObject::connect(m_pMenu, &QMenu::aboutToHide, this, [this] {
        PanelHost().GuidanceEvent(kGuidanceMenu, 2);
        // The menu is still emitting its own signal here, so it is deleted later and only the
        // pointer is cleared now.
        if (m_pMenu)
            m_pMenu->deleteLater();
        m_pMenu = nullptr;
    });
    m_pMenu->popup(globalPos);
}
