#pragma once
// Panel units: positions and sizes inside a device panel are stored as hundredths of a dialog unit of the
// font-scaled panel template, so a configuration looks the same at any font scale. 40000 units span 400
// horizontal and 80000 units 800 vertical dialog units. The main window measures the template and sets
// these values on the user-interface thread; every object placed on a panel reads them.
#include "platform/WinTypes.h"

#include <utility>

extern int g_nPanelCx;        // panel width in dialog units
extern int g_nPanelCy;        // panel height in dialog units
extern int g_nPanelScaleX;    // pixels of 400 horizontal dialog units (40000 panel units)
extern int g_nPanelScaleY;    // pixels of 800 vertical dialog units (80000 panel units)
extern int g_nPanelSnapX;     // panel units of two pixels horizontally
extern int g_nPanelSnapY;     // panel units of two pixels vertically
extern int g_nPanelDefaultCx; // the template's own size in dialog units, the panel size of a new configuration
extern int g_nPanelDefaultCy;
extern int g_nDialogScaleX; // g_nPanelScaleX of the template at its resource font, for dialog layouts
extern int g_nDialogScaleY;
extern int g_nDlu100X; // pixels of 100 horizontal dialog units at the resource font
// The configuration being read was saved at other panel scale factors (or before files kept them).
extern BOOL g_bPanelScaleChanged;

// The conversions work in 64 bits and hold each result to the nearest value of 32 bits, so any rectangle a
// file holds converts without overflow.
//
// Pixels to panel units in place; the width and height are scaled on their own, so the far edges do not
// gather the rounding of the near ones.
void PixelsToPanelUnits(RECT& rect);
// Panel units to pixels in place. The top-left corner is first kept at least 5 dialog units inside the
// panel's right and bottom edges (size kept), so nothing stored can end up out of reach.
void PanelUnitsToPixels(RECT& rect);
// A point in panel units to pixels in place, with no limit.
void PanelPointToPixels(int& x, int& y);
// Brings a stored rectangle (panel units) up to its window's rectangle (pixels) before it is stored.
// Converting to pixels and back truncates, so a difference under two pixels is taken as rounding, not a
// move, unless force says the user moved the object; force is cleared.
void SyncPanelRect(const RECT& window, RECT& layout, BOOL& force);

// Panel shapes (width x 100 / height) that the window shape dialog offers.
constexpr int kPanelAspectMin = 40;
constexpr int kPanelAspectMax = 250;
// The panel size (dialog units) that the window shape dialog makes of an aspect (width x 100 / height, above
// 0) from the template's own size: below 100 the width stays, from 100 on the height.
std::pair<int, int> PanelSizeOfAspect(int aspect);
// Holds a panel size read from a file to the sizes the window shape dialog makes from the template's own
// size (g_nPanelDefaultCx x g_nPanelDefaultCy): each side between its least and greatest over the shapes
// offered, 160 to 400 wide and 160 to 500 high for the 200 x 160 template.
void LimitPanelSize(int& cx, int& cy);
// Holds a rectangle in panel units read from a file to the current panel: edges put in order, the top-left
// corner on the panel, the width and height at most the panel's.
void LimitPanelRect(RECT& rect);
