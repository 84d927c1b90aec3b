#pragma once
// The window of a button group or state group on its device panel: a frame with the group's label at the top,
// filled with the group's colour, holding the windows of its children. In Learn Mode Ctrl-drag (on the frame
// or on any button inside) moves the whole group.
#include "panels/PanelDrag.h"

#include <QWidget>

class CButtonGroup;

class CButtonGroupView : public QWidget, public IPanelDragTarget
{
    Q_OBJECT
public:
    CButtonGroupView(CButtonGroup& group, QWidget* parent);

    CButtonGroup& Group() const { return m_group; }
    // Takes the model's rectangle; a group with children goes on top of its siblings, an empty one below them.
    void Refresh();

    void LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                     QPoint globalPos) override;
    void MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos) override;
    void LButtonUp(QPoint point) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void EndDrag();

    CButtonGroup& m_group;
    CPanelDrag m_drag;
};
