/*
 * Checks that an icon becomes a 32-bit ARGB bitmap with a colour OR-ed into its pixels, and that
 * an image encoder is found by its MIME type. The pixel rules are tried on tiny hand-made images,
 * then on a real icon that the helper draws through CIconImages. The last test joins both halves:
 * it converts the icon at each size, saves it with the encoder found and decodes it again.
 */
#include "app/IconBitmap.h"

#include "app/IconImages.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace
{
// A COLORREF keeps red in the low byte, while a QRgb keeps blue there. Colorref(0x12, 0x34, 0x56)
// is 0x563412, yet it must tint black to 0x123456, so a conversion that forgot to swap the bytes
// would fail.
constexpr COLORREF Colorref(int r, int g, int b)
{
    return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16;
}

// The single own row makes the stop icon code 0, whatever its place in the program's full table.
QImage StopIcon(int nSizeIndex)
{
    CIconImages images;
    CIconTables tables;
    tables.ownRows = {{"IDI_STOP", 0}};
    images.BuildIconLists(tables);
    return images.GetIcon(0, nSizeIndex);
}
} // namespace

TEST(IconToArgbBitmap, OrsTheColourIntoEveryPixelAndKeepsAlpha)
{
    struct Case {
        QRgb pixel;
        COLORREF colour;
        QRgb tinted;
    };
    // Each channel is OR-ed, not replaced or blended. For 0x80102030 with (0x01, 0x40, 0x00),
    // 10|01 gives 11, 20|40 gives 60 and 30 stays, hence 0x80116030. White has all its bits set
    // and cannot change, and a fully transparent pixel takes the colour too.
    const Case cases[] = {
        {0xFF000000, Colorref(0x12, 0x34, 0x56), 0xFF123456},
        {0x00000000, Colorref(0x12, 0x34, 0x56), 0x00123456},
        {0x80102030, Colorref(0x01, 0x40, 0x00), 0x80116030},
        {0xFFFFFFFF, Colorref(0x12, 0x34, 0x56), 0xFFFFFFFF},
        {0x7F102030, 0, 0x7F102030},
    };
    for (const Case& c : cases) {
        QImage icon(2, 1, QImage::Format_ARGB32);
        icon.setPixel(0, 0, c.pixel);
        icon.setPixel(1, 0, c.pixel);
        QImage bitmap;
        ASSERT_TRUE(IconToArgbBitmap(icon, c.colour, &bitmap));
        EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
        EXPECT_EQ(bitmap.pixel(0, 0), c.tinted) << std::hex << c.pixel << " with " << c.colour;
        EXPECT_EQ(bitmap.pixel(1, 0), c.tinted);
    }
}

TEST(IconToArgbBitmap, ABlackIconTakesTheColour)
{
    const QImage icon = StopIcon(3);
    // The expected alpha is read from an ARGB32 copy, so it does not depend on the format GetIcon
    // returns. OR-ing into black yields exactly the colour, which leaves alpha as the only thing
    // that varies between pixels.
    const QImage straight = icon.convertToFormat(QImage::Format_ARGB32);
    QImage bitmap;
    ASSERT_TRUE(IconToArgbBitmap(icon, Colorref(0x20, 0x80, 0xC0), &bitmap));
    ASSERT_EQ(bitmap.size(), QSize(48, 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(bitmap.pixel(x, y), qRgba(0x20, 0x80, 0xC0, qAlpha(straight.pixel(x, y)))) << x << "," << y;
}

TEST(IconToArgbBitmap, OnlyThirtyTwoBitIconsAreConverted)
{
    // The bitmap starts out non-null, so the isNull check shows that a refused conversion clears
    // the output.
    QImage bitmap(1, 1, QImage::Format_ARGB32);
    EXPECT_FALSE(IconToArgbBitmap(QImage(16, 16, QImage::Format_RGB888), 0, &bitmap));
    EXPECT_TRUE(bitmap.isNull());
    EXPECT_FALSE(IconToArgbBitmap(QImage(16, 16, QImage::Format_Mono), 0, &bitmap));
    EXPECT_FALSE(IconToArgbBitmap(QImage(), 0, &bitmap));
}

TEST(IconToArgbBitmap, NothingWhenConversionIsSwitchedOff)
{
    g_bNoGDIPlusRendering = 1;
    QImage bitmap;
    const BOOL converted = IconToArgbBitmap(StopIcon(0), 0, &bitmap);
    // The switch is global, so it is turned back before the results are checked and the other
    // tests convert as usual.
    g_bNoGDIPlusRendering = 0;
    EXPECT_FALSE(converted);
    EXPECT_TRUE(bitmap.isNull());
}

TEST(GetEncoderClsid, FindsEncodersByExactMimeType)
{
    QByteArray format;
    EXPECT_GE(GetEncoderClsid("image/png", &format), 0);
    EXPECT_EQ(format, QByteArray("png"));
    // A failed lookup returns -1 and leaves the output as it was. Case counts: "image/PNG" is not
    // found.
    QByteArray untouched("none");
    EXPECT_EQ(GetEncoderClsid("image/PNG", &untouched), -1);
    EXPECT_EQ(GetEncoderClsid("image/no-such-type", &untouched), -1);
    EXPECT_EQ(GetEncoderClsid("", &untouched), -1);
    EXPECT_EQ(untouched, QByteArray("none"));
}

TEST(GetEncoderClsid, AnIconSavedAsPngDecodesToTheSamePicture)
{
    QByteArray format;
    ASSERT_GE(GetEncoderClsid("image/png", &format), 0);
    for (int s = 0; s < kIconSizeCount; ++s) {
        QImage bitmap;
        ASSERT_TRUE(IconToArgbBitmap(StopIcon(s), Colorref(200, 10, 0), &bitmap));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(bitmap.save(&buffer, format.constData()));
        const QImage decoded = QImage::fromData(buffer.data(), "PNG");
        EXPECT_EQ(decoded.size(), bitmap.size());
        // PNG is lossless and stores alpha unmultiplied, so the pixels must match exactly. The
        // decoder may choose another format, hence the conversion before comparing.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), bitmap);
    }
}
