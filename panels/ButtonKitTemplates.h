#pragma once
// The button kit's templates apart from any window: the kit dialog and its three larger versions as tables of
// controls in dialog units, placed in pixels for a font, and the ghosts that dragging a template makes (what
// the drop builds from, and where a kit group at another size takes its layout from).
#include "panels/GroupLayout.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>

// Window and button styles that the templates and their ghosts carry.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD BS_TYPEMASK = 0x0F;
constexpr DWORD BS_RADIOBUTTON = 0x04;
constexpr DWORD BS_GROUPBOX = 0x07;
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_PUSHLIKE = 0x1000;

// Template dialogs: the kit itself (size 0) and the layout sources of sizes 1, 2 and 3.
constexpr UINT IDD_BUTTON_KIT = 104;
constexpr int kKitSizeCount = 4;
// The kit's client area in dialog units.
constexpr QSize kKitDialogUnits(143, 133);
// Ids of the two templates that stand in the kit only.
constexpr int kKitPlainButton = 1029;
constexpr int kKitEmptyGroupBox = 1199;

// A template control placed in a dialog: its id, style and text as the window has them once prepared (an icon
// button's text is gone and its icon code is the user value; any other control's user value is -1), and its
// rectangle in pixels.
struct KitControl {
    int id = 0;
    DWORD style = 0;
    QString text;
    LONG userValue = -1;
    RECT rect{};
    bool visible = true;
};

// The dialog of size 0..3 in the kit's child-window order, placed for dialog base units (pixels of 4 x 8
// dialog units) with its client origin at origin; empty for another size.
QList<KitControl> KitTemplate(int size, QSize baseUnits, QPoint origin = QPoint());
// The index of the first control whose rectangle holds the point, -1 on the background; a control that is
// hidden counts as the background.
int KitControlAt(const QList<KitControl>& controls, QPoint point);
// The icon size index (0..6) for an icon button's client area: the largest size whose threshold lies below
// the smaller side less 2 pixels.
int KitIconSizeIndex(QSize client);

// One ghost: the style, text and user value of its window; rect is the first ghost's window rectangle in the
// controls' coordinates, for the others their rectangle in the first ghost's client coordinates.
struct KitGhost {
    int id = 0;
    DWORD style = 0;
    QString text;
    LONG userValue = -1;
    RECT rect{};
};

// A group ghost's client origin within its window: the width of its border.
constexpr int kKitGhostBorder = 1;

// The ghosts of dragging controls[index]: a push button alone; a group box with every other control lying
// wholly inside it, in the controls' order. A box without a text (the empty "Group Box" loses its text) leaves
// out its title band: its top moves down by trimPixels first. Empty for an index outside the list.
QList<KitGhost> MakeKitGhosts(const QList<KitControl>& controls, int index, int trimPixels);
// What a kit group lays its children out from.
KitGhosts KitLayoutOf(const QList<KitGhost>& ghosts);
// Pixels of the title band that a box without a text leaves out: 400 vertical panel units.
int KitTitleTrimPixels();

// Kit groups take their layout from the templates placed in the font that fontOf gives at that moment.
void InstallKitGhostSource(std::function<QFont()> fontOf);
