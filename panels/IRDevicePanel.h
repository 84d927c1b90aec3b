#pragma once
// The window of a device panel, shown for the device of the selected tab only: it fills its background with
// the device's panel colour, carries the windows of the device's items, and takes the keyboard and mouse on
// the panel: Ctrl+digit and Ctrl+arrow select tabs, the wheel steps through them, other keys click the
// device's buttons by their key triggers, Alt and a key open the main menu, Escape is swallowed; in Learn
// Mode Ctrl-drag moves every item at once and the right button opens the panel's menu. In Learn Mode the
// keyboard reaches the items too: Tab, Shift+Tab and the arrows move a highlight from item to item (Tab on past
// the last to the tab strip), and Shift+F10 or the Menu key opens the menu of the item highlighted (the panel's
// own when none is).
#include "platform/WinTypes.h"

#include <QWidget>

class CIRDevice;
class CQuilvaneButton;
class QMenu;

class CIRDevicePanel : public QWidget
{
    Q_OBJECT
public:
    CIRDevicePanel(CIRDevice& device, QWidget* parent);

    CIRDevice& Device() const { return m_device; }
    // The panel's menu while it is open (tests choose from it), else null.
    QMenu* ContextMenu() const { return m_pMenu; }

    // The key as a key trigger word: (flags AND 0x21FF) << 16, 0x400 with Shift, 0x200 with Ctrl, and the
    // virtual key; flags hold the scan code in bits 0-7, the extended-key bit 8 and the Alt bit 13, the scan
    // code taken from the event's native one when it has one, as the key trigger dialog takes it. 0 for a
    // key without a virtual key.
    static DWORD KeyTriggerCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool LearnModeKey(const QKeyEvent& event);
    bool MoveKeyboardItem(int step, bool bWrap);
    void OpenKeyboardMenu();
    CQuilvaneButton* KeyboardItem() const;
    void HighlightKeyboardItem(bool bOn);
    void ShowContextMenu(QPoint globalPos, QPoint point);
    void EndMoveAll(QPoint point);
    QPoint ClampToClip(QPoint globalPos) const;
    QList<QWidget*> ItemWindows() const;

    CIRDevice& m_device;
    QMenu* m_pMenu = nullptr;
    QRect m_rcClip;           // global: where the pointer may go while every item moves
    int m_nKeyboardItem = -1; // the item the keys have reached in Learn Mode
};
