/*
 * Derives the label font table from one dialog font and holds the global pointer through which it
 * is shared, null at start.
 */
#include "panels/ButtonFonts.h"

namespace
{
constexpr int kFirstNormalWeightPoints = 14;
}

const QList<QFont>* g_pButtonFonts = nullptr;

QList<QFont> MakeButtonFonts(const QFont& dialogFont)
{
    QList<QFont> fonts;
    fonts.reserve(kButtonFontCount);
    for (int i = 0; i < kButtonFontCount; ++i) {
        QFont font(dialogFont);
        // Index 7 gives 13 points and medium weight, index 8 gives 14 and normal.
        const int points = i + kSmallestButtonFontPoints;
        font.setPointSize(points);
        font.setWeight(points < kFirstNormalWeightPoints ? QFont::Medium : QFont::Normal);
        font.setStyleStrategy(QFont::PreferAntialias);
        fonts.append(font);
    }
    return fonts;
}
