/*
 * Turns pointer positions into rectangles for one drag at a time. Start stores the rectangle, the
 * pointer and the limits; Follow adds the travel since the base point to the base rectangle, snaps
 * and limits it, and remembers the result for a change of speed. Start has to come first, as
 * Follow does not check that a drag is active.
 */
#include "panels/PanelDrag.h"

#include "panels/PanelGeometry.h"
#include "platform/MulDiv.h"

#include <algorithm>

namespace
{
constexpr int kMinButtonWidthUnits = 1060;
constexpr int kMinButtonHeightUnits = 908;

LONG UpToEven(LONG value)
{
    // The low bit is 1 for negative odd values too: 7 becomes 8 and -3 becomes -2.
    return value + (value & 1);
}

// Half the travel, towards zero, so that a slow fine move still ends where the pointer's half does.
int Half(int travel)
{
    return travel / 2;
}
} // namespace

QSize MinimumButtonSize()
{
    return {MulDiv(kMinButtonWidthUnits, g_nPanelScaleX, 40000), MulDiv(kMinButtonHeightUnits, g_nPanelScaleY, 80000)};
}

void CPanelDrag::Start(const RECT& rect, QPoint globalPos, int edges, QSize panel, QSize minimum)
{
    m_bActive = true;
    m_bFine = false;
    m_nEdges = edges;
    m_rcBase = m_rcLast = rect;
    m_ptBase = m_ptLast = globalPos;
    m_szPanel = panel;
    m_szMinimum = minimum;
}

RECT CPanelDrag::Follow(QPoint globalPos, bool bFine)
{
    // The travel since the last point counts at the new speed.
    if (bFine != m_bFine) {
        // Without the new base, pressing the fine key after 40 pixels of travel would pull the
        // rectangle back by 20.
        m_bFine = bFine;
        m_rcBase = m_rcLast;
        m_ptBase = m_ptLast;
    }
    m_ptLast = globalPos;
    QPoint travel = globalPos - m_ptBase;
    if (bFine)
        travel = QPoint(Half(travel.x()), Half(travel.y()));
    // Starting from the base, not from the last rectangle, keeps the snapping from adding up.
    RECT r = m_rcBase;
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    if (m_nEdges == DRAG_MOVE) {
        r.left += travel.x();
        r.top += travel.y();
        if (!bFine) {
            r.left = UpToEven(r.left);
            r.top = UpToEven(r.top);
        }
        // The limits come after the snap, so an odd limit stands. The inner max keeps the upper
        // bound at 0 for a rectangle wider than the panel, as clamp needs ordered bounds.
        r.left = std::clamp<LONG>(r.left, 0, std::max<LONG>(0, m_szPanel.width() - width));
        r.top = std::clamp<LONG>(r.top, 0, std::max<LONG>(0, m_szPanel.height() - height));
        r.right = r.left + width;
        r.bottom = r.top + height;
    } else {
        if (m_nEdges & DRAG_RIGHT) {
            r.right += travel.x();
            if (!bFine)
                r.right = UpToEven(r.right);
            // The minimum is applied last: with left 10 and a minimum of 27, an edge pulled to 20
            // ends at 37.
            r.right = std::max<LONG>(std::min<LONG>(r.right, m_szPanel.width()), r.left + m_szMinimum.width());
        }
        if (m_nEdges & DRAG_BOTTOM) {
            r.bottom += travel.y();
            if (!bFine)
                r.bottom = UpToEven(r.bottom);
            r.bottom = std::max<LONG>(std::min<LONG>(r.bottom, m_szPanel.height()), r.top + m_szMinimum.height());
        }
    }
    m_rcLast = r;
    return r;
}

bool IsDragFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    return buttons == Qt::LeftButton && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier);
}
