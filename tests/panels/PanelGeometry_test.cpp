#include "panels/PanelGeometry.h"

#include <gtest/gtest.h>

namespace
{
// The default 200 x 160 panel at 1.5 pixels per dialog unit.
class PanelGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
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
    RECT r{25000, 20000, 27000, 21000};
    PanelUnitsToPixels(r);
    EXPECT_EQ(r.left, 293) << "left limited to 19500 units (195 dialog units)";
    EXPECT_EQ(r.top, 233) << "top limited to 15500 units";
    EXPECT_EQ(r.right - r.left, 30) << "size kept";
    EXPECT_EQ(r.bottom - r.top, 15);
}

TEST_F(PanelGeometry, NoScaleYetGivesNoTrap)
{
    g_nPanelScaleX = 0;
    RECT r{30, 24, 60, 48};
    PixelsToPanelUnits(r);
    EXPECT_EQ(r.left, -1);
}
