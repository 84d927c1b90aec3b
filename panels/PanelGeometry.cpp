#include "panels/PanelGeometry.h"

#include "platform/MulDiv.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

namespace
{
constexpr int kUnitsX = 40000;
constexpr int kUnitsY = 80000;

// Coordinates are worked in 64 bits, so that no stored value, however large, overflows on its way, and
// held to 32 bits only where they are stored back.
using Wide = std::int64_t;

int Saturate(Wide value)
{
    return int(std::clamp<Wide>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Under 2^32 in size, so that scaling it keeps the product inside 64 bits.
Wide Length(int nearEdge, int farEdge)
{
    return Wide(farEdge) - nearEdge;
}

// A difference of a snap or more is a move; under it, rounding (unless the user moved the object).
bool Moved(Wide delta, int snap, BOOL force)
{
    return delta >= snap || -delta >= snap || force;
}

void Shift(LONG& edge, Wide delta)
{
    edge = Saturate(edge + delta);
}

// The edges in order, the near one on the panel, the length at most the panel's.
void HoldSide(LONG& nearEdge, LONG& farEdge, int panelDialogUnits)
{
    const Wide extent = std::max<Wide>(Wide(panelDialogUnits) * 100, 0);
    const Wide from = std::min<Wide>(nearEdge, farEdge);
    const Wide length = std::min<Wide>(std::max<Wide>(nearEdge, farEdge) - from, extent);
    nearEdge = Saturate(std::clamp<Wide>(from, 0, extent));
    farEdge = Saturate(nearEdge + length);
}
} // namespace

// Until the main window measures its template: the default 200 x 160 panel at 1.5 pixels per dialog unit.
int g_nPanelCx = 200;
int g_nPanelCy = 160;
int g_nPanelScaleX = 600;
int g_nPanelScaleY = 1200;
int g_nPanelSnapX = 133;
int g_nPanelSnapY = 133;
int g_nPanelDefaultCx = 200;
int g_nPanelDefaultCy = 160;

std::pair<int, int> PanelSizeOfAspect(int aspect)
{
    if (aspect < 100)
        return {g_nPanelDefaultCx, Saturate(Wide(g_nPanelDefaultCx) * 100 / aspect)};
    return {Saturate(Wide(g_nPanelDefaultCy) * aspect / 100), g_nPanelDefaultCy};
}
int g_nDialogScaleX = 600;
int g_nDialogScaleY = 1200;
int g_nDlu100X = 150;
BOOL g_bPanelScaleChanged = 0;

void PixelsToPanelUnits(RECT& rect)
{
    const Wide width = Length(rect.left, rect.right);
    const Wide height = Length(rect.top, rect.bottom);
    const Wide left = MulDivWide(rect.left, kUnitsX, g_nPanelScaleX);
    const Wide top = MulDivWide(rect.top, kUnitsY, g_nPanelScaleY);
    rect.left = Saturate(left);
    rect.top = Saturate(top);
    rect.right = Saturate(left + MulDivWide(width, kUnitsX, g_nPanelScaleX));
    rect.bottom = Saturate(top + MulDivWide(height, kUnitsY, g_nPanelScaleY));
}

void PanelUnitsToPixels(RECT& rect)
{
    const Wide width = Length(rect.left, rect.right);
    const Wide height = Length(rect.top, rect.bottom);
    const Wide left = MulDivWide(std::min<Wide>(rect.left, (Wide(g_nPanelCx) - 5) * 100) + 1, g_nPanelScaleX, kUnitsX);
    const Wide top = MulDivWide(std::min<Wide>(rect.top, (Wide(g_nPanelCy) - 5) * 100) + 1, g_nPanelScaleY, kUnitsY);
    rect.left = Saturate(left);
    rect.top = Saturate(top);
    rect.right = Saturate(left + MulDivWide(width + 1, g_nPanelScaleX, kUnitsX));
    rect.bottom = Saturate(top + MulDivWide(height + 1, g_nPanelScaleY, kUnitsY));
}

void PanelPointToPixels(int& x, int& y)
{
    x = Saturate(MulDivWide(Wide(x) + 1, g_nPanelScaleX, kUnitsX));
    y = Saturate(MulDivWide(Wide(y) + 1, g_nPanelScaleY, kUnitsY));
}

void SyncPanelRect(const RECT& window, RECT& layout, BOOL& force)
{
    RECT r = window;
    PixelsToPanelUnits(r);
    const Wide dy = Wide(r.top) - layout.top;
    if (Moved(dy, g_nPanelSnapY, force)) {
        Shift(layout.top, dy);
        Shift(layout.bottom, dy);
    }
    const Wide dx = Wide(r.left) - layout.left;
    if (Moved(dx, g_nPanelSnapX, force)) {
        Shift(layout.left, dx);
        Shift(layout.right, dx);
    }
    const Wide dw = Length(r.left, r.right) - Length(layout.left, layout.right);
    if (Moved(dw, g_nPanelSnapX, force))
        Shift(layout.right, dw);
    const Wide dh = Length(r.top, r.bottom) - Length(layout.top, layout.bottom);
    if (Moved(dh, g_nPanelSnapY, force))
        Shift(layout.bottom, dh);
    force = 0;
}

void LimitPanelSize(int& cx, int& cy)
{
    // Each side is at its least or greatest at an end of the aspect range or where the rule turns at 100.
    int lowCx = std::numeric_limits<int>::max();
    int highCx = std::numeric_limits<int>::min();
    int lowCy = lowCx;
    int highCy = highCx;
    for (const int aspect : {kPanelAspectMin, 99, 100, kPanelAspectMax}) {
        const auto [width, height] = PanelSizeOfAspect(aspect);
        lowCx = std::min(lowCx, width);
        highCx = std::max(highCx, width);
        lowCy = std::min(lowCy, height);
        highCy = std::max(highCy, height);
    }
    cx = std::clamp(cx, lowCx, highCx);
    cy = std::clamp(cy, lowCy, highCy);
}

void LimitPanelRect(RECT& rect)
{
    HoldSide(rect.left, rect.right, g_nPanelCx);
    HoldSide(rect.top, rect.bottom, g_nPanelCy);
}
