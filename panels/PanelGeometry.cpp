#include "panels/PanelGeometry.h"

#include "platform/MulDiv.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kUnitsX = 40000;
constexpr int kUnitsY = 80000;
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
int g_nDialogScaleX = 600;
int g_nDialogScaleY = 1200;
int g_nDlu100X = 150;
BOOL g_bPanelScaleChanged = 0;

void PixelsToPanelUnits(RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    rect.left = MulDiv(rect.left, kUnitsX, g_nPanelScaleX);
    rect.top = MulDiv(rect.top, kUnitsY, g_nPanelScaleY);
    rect.right = rect.left + MulDiv(width, kUnitsX, g_nPanelScaleX);
    rect.bottom = rect.top + MulDiv(height, kUnitsY, g_nPanelScaleY);
}

void PanelUnitsToPixels(RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int left = std::min(rect.left, (g_nPanelCx - 5) * 100);
    int top = std::min(rect.top, (g_nPanelCy - 5) * 100);
    PanelPointToPixels(left, top);
    rect.left = left;
    rect.top = top;
    rect.right = rect.left + MulDiv(width + 1, g_nPanelScaleX, kUnitsX);
    rect.bottom = rect.top + MulDiv(height + 1, g_nPanelScaleY, kUnitsY);
}

void PanelPointToPixels(int& x, int& y)
{
    x = MulDiv(x + 1, g_nPanelScaleX, kUnitsX);
    y = MulDiv(y + 1, g_nPanelScaleY, kUnitsY);
}

void SyncPanelRect(const RECT& window, RECT& layout, BOOL& force)
{
    RECT r = window;
    PixelsToPanelUnits(r);
    const int dy = r.top - layout.top;
    if (std::abs(dy) >= g_nPanelSnapY || force) {
        layout.top += dy;
        layout.bottom += dy;
    }
    const int dx = r.left - layout.left;
    if (std::abs(dx) >= g_nPanelSnapX || force) {
        layout.left += dx;
        layout.right += dx;
    }
    const int dw = (r.right - r.left) - (layout.right - layout.left);
    if (std::abs(dw) >= g_nPanelSnapX || force)
        layout.right += dw;
    const int dh = (r.bottom - r.top) - (layout.bottom - layout.top);
    if (std::abs(dh) >= g_nPanelSnapY || force)
        layout.bottom += dh;
    force = 0;
}
