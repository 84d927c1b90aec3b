#include "app/DialogPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kCaption = 20;
const QRect kWork(0, 0, 1280, 1024);

struct DockCase {
    const char* what;
    QRect main;
    std::optional<QRect> kit;
    QSize dialog;
    QPoint expected;
};

TEST(DialogPlacement, DockedDialogsKeepClearOfTheWindowAndTheKit)
{
    const DockCase cases[] = {
        {"right of the window", {100, 100, 300, 200}, std::nullopt, {200, 150}, {400, 100}},
        {"past the kit on the right, a caption lower", {100, 100, 300, 200}, QRect(400, 100, 250, 240), {200, 150},
         {650, 120}},
        {"left when the right is full", {800, 100, 300, 200}, QRect(1100, 100, 150, 200), {700, 150}, {100, 100}},
        {"past the kit on the left", {900, 100, 300, 200}, QRect(350, 100, 250, 200), {300, 150}, {50, 120}},
        {"below when neither side has room", {300, 100, 400, 300}, QRect(700, 100, 250, 240), {873, 480},
         {300, 400}},
        {"slid up to stay on the screen", {100, 900, 300, 100}, std::nullopt, {200, 300}, {400, 724}},
    };
    for (const DockCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = DockedDialogPosition(kWork, c.main, c.kit, c.dialog, kCaption);
        EXPECT_EQ(at, c.expected);
        const QRect placed(at, c.dialog);
        EXPECT_TRUE(kWork.contains(placed));
        EXPECT_FALSE(placed.intersects(c.main));
        EXPECT_FALSE(c.kit && placed.intersects(*c.kit));
    }
}

// The open property sheet stands left of the window: a dialog that would fit there too goes below instead,
// and only where nothing else is clear does it cover the sheet.
TEST(DialogPlacement, DockedDialogsKeepTheSheetInSightWhereThereIsRoom)
{
    const QRect main(446, 282, 368, 361);
    const QRect kit(814, 282, 252, 237);
    const QRect sheet(134, 282, 291, 554);
    EXPECT_EQ(DockedDialogPosition(kWork, main, kit, {390, 295}, kCaption, sheet), QPoint(446, 643));
    EXPECT_EQ(DockedDialogPosition(kWork, main, kit, {390, 400}, kCaption, sheet), QPoint(56, 282));
}

// With no place clear of both, the dialog stays on the screen and, where it can, leaves the kit in sight.
TEST(DialogPlacement, WithNoRoomAnywhereTheDialogStaysOnTheScreen)
{
    const DockCase cases[] = {
        {"the window fills the screen", {0, 0, 1280, 1000}, std::nullopt, {300, 300}, {980, 0}},
        {"wider than either side, the kit on the right", {446, 282, 368, 361}, QRect(814, 282, 252, 237),
         {450, 388}, {0, 282}},
    };
    for (const DockCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = DockedDialogPosition(kWork, c.main, c.kit, c.dialog, kCaption);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(kWork.contains(QRect(at, c.dialog)));
        EXPECT_FALSE(c.kit && c.kit->intersects(QRect(at, c.dialog)));
    }
}

// The main window (or it with the kit), the width of a window to go beside it, and where it ends up.
struct BesideCase {
    const char* what;
    QRect windows;
    int beside;
    QPoint expected;
};

// The main window moved onto the work area as little as it takes, and aside for the kit where both fit.
TEST(DialogPlacement, MainWindowOnTheWorkAreaWithRoomForTheKit)
{
    const QRect work(0, 0, 1280, 998);
    const BesideCase cases[] = {
        {"on the work area, room at the right", {100, 100, 700, 600}, 400, {100, 100}},
        {"room at the left only", {500, 100, 700, 600}, 400, {500, 100}},
        {"centred with room at neither side", {265, 129, 740, 690}, 500, {40, 129}},
        {"hanging below the task bar", {100, 500, 700, 600}, 0, {100, 398}},
        {"too wide for both: the window alone stays", {300, 0, 1000, 900}, 500, {280, 0}},
        {"larger than the work area", {-50, -20, 1400, 1100}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameOnWorkArea(work, c.windows, c.beside), c.expected);
    }
}

// Where no side has room for a dialog, the window and the kit move over to make room at one side, as little as
// it takes; they stay where a side has room, or where the work area is too narrow for all.
TEST(DialogPlacement, WindowsMakeRoomBesideForADialog)
{
    const QRect work(0, 0, 1280, 998);
    const BesideCase cases[] = {
        {"room at the right", {100, 100, 620, 400}, 450, {100, 100}},
        {"room at the left", {700, 100, 500, 400}, 450, {700, 100}},
        {"centred, more room at the left: over to the right", {446, 282, 620, 361}, 450, {450, 282}},
        {"more room at the right: over to the left", {250, 282, 620, 361}, 450, {210, 282}},
        {"exactly wide enough", {300, 0, 830, 700}, 450, {450, 0}},
        {"too narrow for all three", {200, 0, 1000, 700}, 300, {200, 0}},
    };
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect moved = c.windows.translated(ShiftMakingRoomBeside(work, c.windows, c.beside), 0);
        EXPECT_EQ(moved.topLeft(), c.expected);
        EXPECT_TRUE(work.contains(moved) || !work.contains(c.windows));
    }
}

} // namespace
