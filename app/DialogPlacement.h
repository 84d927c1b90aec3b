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
