#include "panels/ButtonFonts.h"
#include "panels/DialogUnits.h"

#include "support/QtPrinters.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(ButtonFonts, SizesAndWeights)
{
    QFont dialogFont(QStringLiteral("DejaVu Sans"), 8);
    dialogFont.setItalic(true);
    const QList<QFont> fonts = MakeButtonFonts(dialogFont);
    ASSERT_EQ(fonts.size(), 24);
    for (int i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fonts[i].pointSize(), i + 6);
        EXPECT_EQ(fonts[i].weight(), i + 6 < 14 ? QFont::Medium : QFont::Normal);
        EXPECT_EQ(fonts[i].family(), dialogFont.family());
        EXPECT_TRUE(fonts[i].italic()); // the rest of the dialog font is kept
        EXPECT_TRUE(fonts[i].styleStrategy() & QFont::PreferAntialias);
    }
}

// Four horizontal dialog units are the average letter width, eight vertical ones the line height; a
// layout in dialog units grows with the font.
TEST(DialogUnits, FollowTheFont)
{
    const QFont small(QStringLiteral("DejaVu Sans"), 8);
    const QFont large(QStringLiteral("DejaVu Sans"), 16);
    const QSize base = DialogBaseUnits(small);
    EXPECT_EQ(base.height(), QFontMetrics(small).height());
    const int letters = QFontMetrics(small).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_NEAR(base.width(), letters / 52.0, 1.0);
    EXPECT_EQ(DialogUnitsToPixels(QSize(4, 8), small), base);
    EXPECT_EQ(DialogUnitsToPixels(QSize(400, 800), small), base * 100);
    EXPECT_EQ(DialogUnitsToPixels(QSize(0, 0), small), QSize(0, 0));
    const QSize grown = DialogUnitsToPixels(QSize(200, 160), large);
    const QSize plain = DialogUnitsToPixels(QSize(200, 160), small);
    EXPECT_GT(grown.width(), plain.width());
    EXPECT_GT(grown.height(), plain.height());
}
