/*
 * Wraps sample texts to the width of ten characters in a fixed-width font, so that the expected
 * breaks can be counted by hand.
 */
#include "panels/TipText.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

// Breaks at spaces so that no line is wider than the width; a longer word stands alone, line breaks stay.
TEST(TipText, WrapsAtTheWidth)
{
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(10);
    const QFontMetrics metrics(mono);
    const int tenCharacters = metrics.horizontalAdvance(QStringLiteral("0123456789"));
    // "and the TV" is ten characters and still fits, while "Click to make" has thirteen and
    // breaks. Rich text comes back unbroken, however wide it is.
    const struct {
        const char* what;
        QString text;
        QString wrapped;
    } cases[] = {
        {"short", "Set a tab", "Set a tab"},
        {"exactly the width", "0123 56789", "0123 56789"},
        {"long", "Click to make color selection", "Click to\nmake color\nselection"},
        {"a word wider than the width", "Select abcdefghijklmnop now", "Select\nabcdefghijklmnop\nnow"},
        {"its own line breaks", "Power on\nthe receiver and the TV", "Power on\nthe\nreceiver\nand the TV"},
        {"rich text", "<b>Click to make color selection</b>", "<b>Click to make color selection</b>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapTipText(c.text, metrics, tenCharacters), c.wrapped) << c.what;
}
