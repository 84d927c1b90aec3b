/*
 * Checks the conversions of panel rectangles between pixels and panel units, and the limits that
 * keep sizes, rectangles and moves in range. The functions under test read the panel's size and
 * scale from globals, so the fixture sets these before each test, and a test may change one before
 * its call. Tables pair an input with its expected result, and the function changes a copy in
 * place. Many inputs lie at the ends of 32 bits, where a product or a width no longer fits an int
 * and the result must stop at the limit instead of wrapping.
 */
#include "panels/PanelGeometry.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// The unit of in and out depends on the test: pixels to panel units, the reverse, or panel units
// on both sides.
struct RectCase {
    const char* what;
    RECT in;
    RECT out;
};

// The default 200 x 160 panel at 1.5 pixels per dialog unit.
class PanelGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests below overwrite some of these globals, so they are set again for each one. 600
        // pixels per 40000 units across and 1200 per 80000 down both come to 0.015 pixels a unit,
        // so 30 pixels are 2000 units.
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
        g_nPanelSnapX = 133;
        g_nPanelSnapY = 133;
        g_nPanelDefaultCx = 200;
        g_nPanelDefaultCy = 160;
    }
};
} // namespace

TEST_F(PanelGeometry, PixelsToUnitsScalesCornerAndSizeApart)
{
    RECT r{30, 24, 31, 27};
    PixelsToPanelUnits(r);
    EXPECT_EQ(r, (RECT{2000, 1600, 2067, 1800})) << "the width rounds on its own: 1 pixel is 67 units";
}

TEST_F(PanelGeometry, UnitsToPixelsAddsOneBeforeScaling)
{
    RECT r{2000, 1600, 4000, 3200};
    PanelUnitsToPixels(r);
    EXPECT_EQ(r, (RECT{30, 24, 60, 48}));
    RECT zero{};
    PanelUnitsToPixels(zero);
    EXPECT_EQ(zero, (RECT{0, 0, 0, 0}));
}

TEST_F(PanelGeometry, TopLeftStaysFiveDialogUnitsInsideThePanel)
{
    // The left limit is (200 - 5) * 100 = 19500 units, about 292.5 pixels, which comes out as 293.
    // Only the corner is pulled back.
    RECT r{25000, 20000, 27000, 21000};
    PanelUnitsToPixels(r);
    EXPECT_EQ(r.left, 293) << "left limited to 19500 units (195 dialog units)";
    EXPECT_EQ(r.top, 233) << "top limited to 15500 units";
    EXPECT_EQ(r.right - r.left, 30) << "size kept";
    EXPECT_EQ(r.bottom - r.top, 15);
}

TEST_F(PanelGeometry, NoScaleYetGivesNoTrap)
{
    // The scale is the divisor here, and -1 is what Win32 MulDiv answers for a zero divisor.
    g_nPanelScaleX = 0;
    RECT r{30, 24, 60, 48};
    PixelsToPanelUnits(r);
    EXPECT_EQ(r.left, -1);
}

// Whatever a file holds, the conversions give the nearest result that 32 bits can hold.
TEST_F(PanelGeometry, PixelsToUnitsAtTheExtremes)
{
    // 32212255 pixels would be about 2147483667 units, just over the largest int, 2147483647, so
    // that edge stops there.
    const RectCase cases[] = {
        {"left of the panel", {-30, -24, -29, -21}, {-2000, -1600, -1933, -1400}},
        {"corner just past 32 bits", {32212255, 0, 32212256, 1}, {kMax, 0, kMax, 67}},
        {"two billion each way", {-2000000000, -2000000000, 2000000000, 2000000000}, {kMin, kMin, kMax, kMax}},
        {"wider than 32 bits", {kMin, 0, kMax, 1}, {kMin, 0, kMax, 67}},
    };
    for (const RectCase& c : cases) {
        RECT r = c.in;
        PixelsToPanelUnits(r);
        EXPECT_EQ(r, c.out) << c.what;
    }
}

TEST_F(PanelGeometry, UnitsToPixelsAtTheExtremes)
{
    // From kMin to kMax is 4294967295 units, or 64424509 pixels; added to the left edge of
    // -32212255 that gives 32212254 on the right.
    const RectCase cases[] = {
        {"two billion each way",
         {-2000000000, -2000000000, 2000000000, 2000000000},
         {-30000000, -30000000, 30000000, 30000000}},
        {"the whole 32 bits", {kMin, kMin, kMax, kMax}, {-32212255, -32212255, 32212254, 32212254}},
    };
    for (const RectCase& c : cases) {
        RECT r = c.in;
        PanelUnitsToPixels(r);
        EXPECT_EQ(r, c.out) << c.what;
    }
}

// The far-edge limit of a panel of thirty million dialog units is past 32 bits; nothing on the panel moves.
TEST_F(PanelGeometry, HugePanelLimitsNothing)
{
    // (30000000 - 5) * 100 is 2999999500; wrapped to 32 bits it would turn negative and drag the
    // rectangle off to the left.
    g_nPanelCx = 30000000;
    g_nPanelCy = 30000000;
    RECT r{2000, 1600, 4000, 3200};
    PanelUnitsToPixels(r);
    EXPECT_EQ(r, (RECT{30, 24, 60, 48}));
}

TEST_F(PanelGeometry, PointToPixelsAtTheExtremes)
{
    // A point has no far-edge limit, unlike a rectangle's corner.
    int x = kMax;
    int y = kMax;
    PanelPointToPixels(x, y);
    EXPECT_EQ(x, 32212255);
    EXPECT_EQ(y, 32212255);
}

struct SyncCase {
    const char* what;
    RECT window; // pixels
    RECT layout; // panel units before
    // Passed by reference and 0 after every case, so one request forces one sync.
    BOOL force;
    RECT out;
};

// The layout follows its window by whole moves, from however far away.
TEST_F(PanelGeometry, SyncBringsTheLayoutToItsWindow)
{
    // 2010 units are 30.15 pixels, which rounds to the window's 30, so without force the layout
    // keeps its 10 extra units.
    const SyncCase cases[] = {
        {"rounding is no move", {30, 24, 60, 48}, {2010, 1610, 4000, 3200}, 0, {2010, 1610, 4000, 3200}},
        {"a forced sync takes the window", {30, 24, 60, 48}, {2010, 1610, 4000, 3200}, 1, {2000, 1600, 4000, 3200}},
        {"layout of the whole 32 bits", {30, 24, 60, 48}, {kMin, kMin, kMax, kMax}, 0, {2000, 1600, 4000, 3200}},
        {"window two billion each way",
         {-2000000000, -2000000000, 2000000000, 2000000000},
         {2000, 1600, 4000, 3200},
         0,
         {kMin, kMin, kMax, kMax}},
    };
    for (const SyncCase& c : cases) {
        RECT layout = c.layout;
        BOOL force = c.force;
        SyncPanelRect(c.window, layout, force);
        EXPECT_EQ(layout, c.out) << c.what;
        EXPECT_EQ(force, 0) << c.what;
    }
}

struct PanelSizeCase {
    int defaultCx, defaultCy; // the template's own size
    int cx, cy;               // stored
    int heldCx, heldCy;
};

// The shapes offered run from 0.40 (the template's width, 2.5 times as high) to 2.50 (its height, 2.5 times as
// wide), so a 200 x 160 template gives 160 to 400 wide and 160 to 500 high.
TEST_F(PanelGeometry, PanelSizeIsHeldToTheShapesOffered)
{
    // Each axis is held on its own, and the template's shorter side is the lower bound of both.
    // For 240 x 180 that gives 180 to 450 wide (180 * 2.5) and 180 to 600 high (240 * 2.5).
    const PanelSizeCase cases[] = {
        {200, 160, 200, 160, 200, 160}, {200, 160, 400, 500, 400, 500},      {200, 160, 160, 160, 160, 160},
        {200, 160, 401, 501, 400, 500}, {200, 160, 30000000, 180, 400, 180}, {200, 160, 240, 30000000, 240, 500},
        {200, 160, 1, 1, 160, 160},     {200, 160, kMax, kMax, 400, 500},    {240, 180, 1000, 1000, 450, 600},
        {240, 180, 100, 100, 180, 180},
    };
    for (const PanelSizeCase& c : cases) {
        g_nPanelDefaultCx = c.defaultCx;
        g_nPanelDefaultCy = c.defaultCy;
        int cx = c.cx;
        int cy = c.cy;
        LimitPanelSize(cx, cy);
        EXPECT_EQ(cx, c.heldCx) << c.cx << " x " << c.cy << " from " << c.defaultCx << " x " << c.defaultCy;
        EXPECT_EQ(cy, c.heldCy) << c.cx << " x " << c.cy << " from " << c.defaultCx << " x " << c.defaultCy;
    }
}

// On the default panel of 20000 x 16000 units.
TEST_F(PanelGeometry, StoredRectangleIsHeldToThePanel)
{
    // Reversed edges are swapped, the near corner is brought into 0 to 20000 by 0 to 16000, and
    // the size is kept up to that of the panel. From 2147483000 to 2147483647 is 647 wide, so it
    // becomes 20000 to 20647.
    const RectCase cases[] = {
        {"on the panel", {2000, 1600, 4000, 3200}, {2000, 1600, 4000, 3200}},
        {"reaching past the far edges", {19000, 15000, 22000, 17000}, {19000, 15000, 22000, 17000}},
        {"before the near edges", {-500, -300, 1500, 700}, {0, 0, 2000, 1000}},
        {"edges in reverse", {4000, 3200, 2000, 1600}, {2000, 1600, 4000, 3200}},
        {"far past the far edges", {2147483000, 2147483000, kMax, kMax}, {20000, 16000, 20647, 16647}},
        {"two billion each way", {-2000000000, -2000000000, 2000000000, 2000000000}, {0, 0, 20000, 16000}},
        {"the whole 32 bits", {kMax, kMax, kMin, kMin}, {0, 0, 20000, 16000}},
    };
    for (const RectCase& c : cases) {
        RECT r = c.in;
        LimitPanelRect(r);
        EXPECT_EQ(r, c.out) << c.what;
    }
}
