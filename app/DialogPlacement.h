#pragma once
// Where a dialog docked beside the main window goes, in the window system's frame rectangles: right of the
// main window, else left of it, stepping over the button kit on that side (and one caption lower, so the
// kit's title stays in sight); else below, else above; fully inside the work area in any case.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

QPoint DockedDialogPosition(const QRect& work, const QRect& main, const std::optional<QRect>& kit, QSize dialog,
                            int caption);
