#pragma once
// The window of a button group or state group on its device panel: a frame with the group's label on its top
// edge, filled with the group's colour, cut to the frame and the label, holding the windows of its children.
// In Learn Mode Ctrl-drag (on the frame or on any button inside) moves the whole top-level group; a free group
// is resized at its right and bottom edges, and a kit group offers its four sizes there instead. The right
// button opens the group's menu; a plain click offers the group to a waiting dialog or the property sheet.
#include "panels/PanelDrag.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

class CButtonGroup;

// Where a Ctrl-press on the group takes it: a move, a resize at these edges, or nothing.
constexpr int GROUP_NO_SIZING = -1;

class CButtonGroupView : public QWidget, public IPanelDragTarget
{
    Q_OBJECT
public:
    CButtonGroupView(CButtonGroup& group, QWidget* parent);

    CButtonGroup& Group() const { return m_group; }
    // The group was deleted (a command of its own menu may do that); the window only waits to go.
    void ModelGone() { m_bModelGone = true; }
    bool IsModelGone() const { return m_bModelGone; }
    // Takes the model's rectangle and the shape of frame and label; a group with children goes on top of its
    // siblings, an empty one below them, so that an empty frame never covers buttons.
    void Refresh();
    // The label's rectangle and the frame's top, from the panel's font.
    QRect LabelRect() const;
    bool IsDragging() const { return m_drag.IsActive(); }
    // What a Ctrl-press at point (group coordinates) does: DRAG_MOVE, resize edges, or GROUP_NO_SIZING.
    int DragModeAt(QPoint point) const;
    // The cursor of a Learn-Mode Ctrl-press at point (group coordinates): the top-level group's move or size
    // cursor there, also for the buttons and groups inside.
    Qt::CursorShape LearnCursorAt(QPoint point) const;

    // The group's menu and the kit size menu while open (tests trigger their actions), else null.
    QMenu* ContextMenu() const { return m_pMenu; }
    QMenu* SizeMenu() const { return m_pSizeMenu; }
    // Builds the group's menu (a state group's own one for a state group) with its items enabled as they apply;
    // shown at globalPos when show is set.
    QMenu* OpenContextMenu(QPoint globalPos, bool bShow = true);

    void LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                     QPoint globalPos) override;
    void MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos) override;
    void LButtonUp(QPoint point) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // From the keyboard (the panel hands it on): the menu the right button opens.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Press(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point, QPoint globalPos,
               bool bOwnArea);
    void ClickAt(Qt::KeyboardModifiers modifiers, QPoint point);
    void UpdateCursor(Qt::KeyboardModifiers modifiers, QPoint point);
    Qt::CursorShape CursorFor(QPoint point) const;
    CButtonGroupView* ParentGroupView() const;
    void OpenSizeMenu(QPoint globalPos);
    // Tracks menu (a new empty one when null) in slot, the group highlighted while it is open.
    QMenu* NewMenu(QPointer<QMenu>& slot, QMenu* menu = nullptr);
    bool IsStateGroup() const;
    void EndDrag();
    void UpdateShape();

    CButtonGroup& m_group;
    CPanelDrag m_drag;
    QPointer<QMenu> m_pMenu;
    QPointer<QMenu> m_pSizeMenu;
    bool m_bModelGone = false;
};
