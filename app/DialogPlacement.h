#pragma once
// Where a dialog docked beside the main window goes, in the window system's frame rectangles: right of the
// main window, else left of it, stepping over the button kit on that side (and one caption lower, so the
// kit's title stays in sight); else below, else above; fully inside the work area in any case. A place over
// the window to keep in sight as well (an open property sheet) is passed over while another is clear.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

QPoint DockedDialogPosition(const QRect& work, const QRect& main, const std::optional<QRect>& kit, QSize dialog,
                            int caption, const std::optional<QRect>& inSight = std::nullopt);

// Where the main window's frame goes to lie on the work area, moved as little as it takes; where the work area is
// wide enough for both and neither side has room, also so that a window of the width beside (the button kit)
// fits at its right.
QPoint FrameOnWorkArea(const QRect& work, QRect main, int beside = 0);

// How far the main window and the kit beside it (windows, their frames together) move sideways to make room at
// one side for a dialog of that width: towards the side with less room, as little as it takes. 0 where a side
// has room already, or where the work area is too narrow for them and the dialog side by side.
int ShiftMakingRoomBeside(const QRect& work, const QRect& windows, int width);
