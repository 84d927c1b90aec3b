#pragma once
// A Learn-Mode drag of a button or group on its panel: the rectangle follows the pointer's travel since the
// press, moving or growing at its right and bottom edges. Positions snap up to even pixels; with the fine
// key (Alt) the rectangle follows at half the pointer's speed without snapping. The system's pointer speed
// is never touched: the half speed is the rectangle's, not the pointer's. The rectangle stays inside the
// panel and a resized one keeps the minimum size.
#include "platform/WinTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// A window rectangle (right and bottom outside) as Qt's, and back.
inline QRect QRectOf(const RECT& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}
inline RECT RectOf(const QRect& r)
{
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Resize edges; a drag without edges is a move.
constexpr int DRAG_MOVE = 0;
constexpr int DRAG_RIGHT = 1;
constexpr int DRAG_BOTTOM = 2;

class CPanelDrag
{
public:
    // rect in pixels of the panel's client area (panel pixels wide and high).
    void Start(const RECT& rect, QPoint globalPos, int edges, QSize panel, QSize minimum);
    // The rectangle for the pointer at globalPos.
    RECT Follow(QPoint globalPos, bool bFine);
    void End() { m_bActive = false; }
    bool IsActive() const { return m_bActive; }
    int Edges() const { return m_nEdges; }

private:
    bool m_bActive = false;
    bool m_bFine = false;
    int m_nEdges = DRAG_MOVE;
    RECT m_rcBase{}; // the rectangle when the pointer was at m_ptBase
    RECT m_rcLast{}; // the rectangle last given
    QPoint m_ptBase; // global; moves to where the fine key changed
    QPoint m_ptLast; // global: the last point followed
    QSize m_szPanel;
    QSize m_szMinimum;
};

// The smallest button a resize leaves, in pixels of the panel shown now: 1060 by 908 panel units.
QSize MinimumButtonSize();

// A window on the panel that the device's move of all items drives: the points are in the panel's client
// coordinates.
class IPanelDragTarget
{
public:
    virtual void LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                             QPoint globalPos) = 0;
    virtual void MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos) = 0;
    virtual void LButtonUp(QPoint point) = 0;

protected:
    ~IPanelDragTarget() = default;
};

// The drag's flags: exactly the left button with Ctrl, without Shift.
bool IsDragFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
