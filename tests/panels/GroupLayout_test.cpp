/*
 * Feeds sizes and rectangles to LayOutGroupLabel and LayOutKitGroup and compares what comes back
 * with tables. The first places a group's label and lowers the top of its frame; the second places
 * a group's children after a set of ghost rectangles. No window is made here.
 */
#include "panels/GroupLayout.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
// A text 40 wide gets a margin of 3, so the label is 43 wide and starts at (100 - 43) / 2 = 28.
// The frame starts at half the text height, rounded down: 15 / 2 = 7.
struct LabelCase {
    const char* what;
    QSize text;
    RECT label;
    LONG frameTop;
    int result;
};

// A 100 x 60 group.
const LabelCase kLabelCases[] = {
    {"no label leaves the frame whole", QSize(), RECT{}, 0, 1},
    {"a short label gets the margin and is centred", QSize(40, 14), RECT{28, 0, 71, 14}, 7, 2},
    {"a label as wide as the group is cut to the width minus 2 and centred", QSize(100, 15), RECT{1, 0, 99, 15}, 7, 2},
    {"a wider label is cut the same way", QSize(150, 16), RECT{1, 0, 99, 16}, 8, 2},
    {"the margin is no more than the room left", QSize(97, 13), RECT{1, 0, 99, 13}, 6, 2},
    {"a label just narrower than the group gets no margin and stays at the left", QSize(99, 10), RECT{0, 0, 99, 10}, 5,
     2},
};

struct KitCase {
    const char* what;
    int childCount;
    int stepX;
    int stepY;
    QList<RECT> children;
    QSize group;
};

// Two rows of two buttons and a third row of one, most on odd pixels once the border (2 across, 10 down) is
// taken off; gaps of 6 pixels across, 8 and 12 down once on even pixels.
KitGhosts TwoByTwoAndOne()
{
    KitGhosts ghosts;
    ghosts.box = RECT{300, 200, 420, 330};
    ghosts.border = QSize(2, 10);
    ghosts.hasText = true;
    ghosts.controls = {RECT{12, 20, 52, 44}, RECT{57, 20, 97, 44}, RECT{12, 51, 52, 75}, RECT{57, 51, 97, 75},
                       RECT{13, 83, 52, 106}};
    return ghosts;
}

// A step is the most a gap may shrink at one crossing. Column two starts at 57 - 2 = 55, goes up
// to the even 56 and moves left by 3 to 53. The third row, at 74, crosses two rows and moves up by
// 2 * 4 to 66. The group ends 14 beyond the rightmost child and 30 below the lowest: 93 + 14 =
// 107, 90 + 30 = 120.
const KitCase kKitCases[] = {
    {"gaps are closed up to the step per row or column crossed",
     5,
     3,
     4,
     {RECT{10, 10, 50, 34}, RECT{53, 10, 93, 34}, RECT{10, 38, 50, 62}, RECT{53, 38, 93, 62}, RECT{12, 66, 52, 90}},
     QSize(107, 120)},
    {"with a large step the gaps close entirely",
     5,
     100,
     100,
     {RECT{10, 10, 50, 34}, RECT{50, 10, 90, 34}, RECT{10, 34, 50, 58}, RECT{50, 34, 90, 58}, RECT{12, 58, 52, 82}},
     QSize(104, 112)},
    {"only as many ghosts as the group has children are used",
     3,
     3,
     4,
     {RECT{10, 10, 50, 34}, RECT{53, 10, 93, 34}, RECT{10, 38, 50, 62}},
     QSize(107, 92)},
};
} // namespace

TEST(GroupLayout, LabelRectangles)
{
    for (const LabelCase& c : kLabelCases) {
        SCOPED_TRACE(c.what);
        const GroupLabelLayout layout = LayOutGroupLabel(QSize(100, 60), c.text);
        EXPECT_EQ(layout.label, c.label);
        EXPECT_EQ(layout.frame, (RECT{0, c.frameTop, 100, 60}));
        EXPECT_EQ(layout.result, c.result);
    }
}

TEST(GroupLayout, KitChildrenFollowTheGhosts)
{
    for (const KitCase& c : kKitCases) {
        SCOPED_TRACE(c.what);
        const KitLayout layout = LayOutKitGroup(TwoByTwoAndOne(), c.childCount, c.stepX, c.stepY);
        EXPECT_EQ(layout.children, c.children);
        EXPECT_EQ(layout.group, c.group);
    }
}

TEST(GroupLayout, TooFewGhostsLayNothingOut)
{
    KitGhosts ghosts = TwoByTwoAndOne();
    ghosts.controls.resize(1);
    EXPECT_TRUE(LayOutKitGroup(ghosts, 4, 3, 4).children.isEmpty());
    EXPECT_TRUE(LayOutKitGroup(TwoByTwoAndOne(), 0, 3, 4).children.isEmpty());
}
