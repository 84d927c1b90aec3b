/*
 * Computes window positions from frame rectangles alone; nothing here moves a window, so the
 * caller applies the result. QRect's right() and bottom() name the last pixel inside, hence the +
 * 1 wherever an adjoining edge is meant.
 */
#include "app/DialogPlacement.h"

#include <algorithm>
#include <array>

namespace
{

// The std::max keeps the upper bound from falling below the lower one, which std::clamp requires;
// a dialog larger than the work area thus starts at its left or top edge.
QPoint Inside(const QRect& work, QPoint at, QSize dialog)
{
    return QPoint(std::clamp(at.x(), work.left(), std::max(work.left(), work.right() + 1 - dialog.width())),
                  std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() + 1 - dialog.height())));
}

} // namespace

QPoint DockedDialogPosition(const QRect& work, const QRect& main, const std::optional<QRect>& kit, QSize dialog,
                            int caption, const std::optional<QRect>& inSight)
{
    // Left edges decide the kit's side; equal ones count as right.
    const bool kitRight = kit && kit->left() >= main.left();
    const QRect right = kitRight ? main | *kit : main;
    const QRect left = kit && !kitRight ? main | *kit : main;
    const QRect both = kit ? main | *kit : main;
    // Beside, a dialog may slide up to stay on the screen; above or below, sideways.
    const QPoint inRight = Inside(work, QPoint(right.right() + 1, main.top() + (kitRight ? caption : 0)), dialog);
    const QPoint inLeft = Inside(work, QPoint(left.left() - dialog.width(), main.top() + (kit && !kitRight ? caption : 0)), dialog);
    const QPoint inBelow = Inside(work, QPoint(main.left(), both.bottom() + 1), dialog);
    const QPoint inAbove = Inside(work, QPoint(main.left(), both.top() - dialog.height()), dialog);
    // Only the sliding coordinate is the clamped one. The docking coordinate stays exact, so a
    // side without room fails the contains test instead of pushing the dialog over the main
    // window.
    const std::array candidates{QPoint(right.right() + 1, inRight.y()), QPoint(left.left() - dialog.width(), inLeft.y()),
                                QPoint(inBelow.x(), both.bottom() + 1), QPoint(inAbove.x(), both.top() - dialog.height())};
    // The second pass accepts places over inSight, which the first refused.
    for (const bool keepInSight : {true, false}) {
        for (const QPoint& at : candidates) {
            const QRect placed(at, dialog);
            if (work.contains(placed) && !(keepInSight && inSight && inSight->intersects(placed)))
                return at;
        }
    }
    // Nowhere clear of both: kept on the screen, and clear of the kit where one of the places allows it.
    for (const QPoint& at : {inRight, inLeft, inBelow, inAbove})
        if (!kit || !kit->intersects(QRect(at, dialog)))
            return at;
    return inRight;
}

QPoint FrameOnWorkArea(const QRect& work, QRect main, int beside)
{
    const bool roomRight = main.right() + beside <= work.right();
    const bool roomLeft = main.left() - beside >= work.left();
    // With work 0 to 999, a main window 700 wide at 150 and beside 200, neither side has room, so
    // the window moves to 100 and leaves 800 to 999 free.
    if (beside > 0 && !roomRight && !roomLeft && main.width() + beside <= work.width())
        main.moveLeft(work.right() + 1 - beside - main.width());
    main.moveLeft(std::clamp(main.left(), work.left(), std::max(work.left(), work.right() + 1 - main.width())));
    main.moveTop(std::clamp(main.top(), work.top(), std::max(work.top(), work.bottom() + 1 - main.height())));
    return main.topLeft();
}

int ShiftMakingRoomBeside(const QRect& work, const QRect& windows, int width)
{
    const int roomLeft = windows.left() - work.left();
    const int roomRight = work.right() - windows.right();
    if (roomLeft >= width || roomRight >= width || windows.width() + width > work.width())
        return 0;
    // Positive moves right, negative left. With 100 free at the left, 150 at the right and a width
    // of 200, the result is -50, which makes the right side exactly 200.
    return roomLeft >= roomRight ? width - roomLeft : roomRight - width;
}
