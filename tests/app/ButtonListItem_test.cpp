/*
 * Paints one list row into an image and reads single pixels back to check the background, the
 * insertion mark, the icon and the clipping of text. The image is first filled with a colour that
 * the row does not use, so a pixel that still has it was not painted. The same checks run for four
 * combinations of selection, drop target and icon.
 */
#include "app/ButtonListItem.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <gtest/gtest.h>

namespace
{

// Differs from the palette colours below and from the red icon, so it cannot be mistaken for
// something drawn.
const QColor kUntouched(Qt::magenta);

// Fixed colours, so that the expected pixels do not depend on the desktop's theme.
QPalette ListPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, Qt::blue);
    palette.setColor(QPalette::HighlightedText, Qt::yellow);
    return palette;
}

// Both ends are included, as bottom() and right() of a QRect are its last pixels: QRect(100, 1,
// 40, 18) covers x 100 to 139 and y 1 to 18.
bool AnyPixelOtherThan(const QImage& image, const QRect& area, const QColor& color)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != color)
                return true;
    return false;
}

struct RowCase {
    bool selected;
    bool dropTarget;
    // 0 draws no icon; the rows with 1 expect it.
    int imageIndex;
};

class ButtonListRow : public ::testing::TestWithParam<RowCase>
{
};

// A row of 200 by 20 pixels: icon at 2..17, first column to 99, second column 100..139, nothing after it.
TEST_P(ButtonListRow, FillsClipsAndMarks)
{
    const RowCase& c = GetParam();
    QImage image(200, 20, QImage::Format_ARGB32);
    image.fill(kUntouched);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    BUTTON_LIST_ITEM item;
    item.rcRow = QRect(0, 0, 200, 20);
    item.rcIcon = QRect(2, 0, 16, 16);
    item.labels = {QRect(0, 0, 100, 20), QRect(100, 0, 40, 20)};
    // Far wider than its 40 pixels, so text that was not clipped would run past x 139.
    item.texts = {QStringLiteral("Power"), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")};
    item.imageIndex = c.imageIndex;
    item.selected = c.selected;
    item.dropTarget = c.dropTarget;
    {
        QPainter painter(&image);
        // A colour the row does not use, so that the check after the call notices a pen left
        // changed.
        painter.setPen(Qt::green);
        DrawButtonListItem(painter, ListPalette(), item, {8, 16}, QIcon(red));
        EXPECT_EQ(painter.pen().color(), QColor(Qt::green)) << "the text colour is restored";
    }
    const QColor background = c.selected ? QColor(Qt::blue) : QColor(Qt::white);
    // x 190 lies beyond the last column, so the background has to fill the whole row and not just
    // the columns.
    EXPECT_EQ(image.pixelColor(190, 10), background);
    EXPECT_EQ(image.pixelColor(190, 0), kUntouched) << "one pixel left at the top";
    EXPECT_EQ(image.pixelColor(190, 19), kUntouched) << "and at the bottom";
    // The mark takes the text colour that goes with the background: yellow on a selected row,
    // black otherwise. Without a drop target the top line stays unpainted.
    EXPECT_EQ(image.pixelColor(0, 0),
              c.dropTarget ? ListPalette().color(c.selected ? QPalette::HighlightedText : QPalette::Text) : kUntouched);
    EXPECT_EQ(image.pixelColor(20, 0), kUntouched) << "the insertion mark is 20 pixels long";
    EXPECT_TRUE(AnyPixelOtherThan(image, QRect(100, 1, 40, 18), background)) << "the second column's text";
    // Starts at x 140, the first pixel after the second column.
    EXPECT_FALSE(AnyPixelOtherThan(image, QRect(140, 1, 60, 18), background)) << "clipped to its column";
    // The point lies inside the icon's rectangle, so it is red exactly when an icon was drawn.
    EXPECT_EQ(image.pixelColor(10, 8) == QColor(Qt::red), c.imageIndex > 0);
}

// Each combination of selected and dropTarget occurs once, two of them with the icon and two
// without.
INSTANTIATE_TEST_SUITE_P(ButtonListItem, ButtonListRow,
                         ::testing::Values(RowCase{false, false, 0}, RowCase{true, false, 1}, RowCase{false, true, 1},
                                           RowCase{true, true, 0}));

} // namespace
