/*
 * Pins the stored form of a button's colour pair byte by byte and the rule that a flag, not the
 * value, decides whether a colour is set. Records are built with SetColor or loaded from hex, then
 * compared through Stored or read back through GetColor.
 */
#include "panels/ColorDef.h"

#include "panels/QuilvaneButton.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
QByteArray Stored(CColor_Def& colors)
{
    // Serialize works both ways: an archive made without bytes stores, one made over bytes loads.
    CArchive ar;
    colors.Serialize(ar);
    return ar.Bytes();
}

TEST(ColorDef, DefaultStoresFlagsReservedThenTwoZeroColours)
{
    CColor_Def colors;
    EXPECT_EQ(Stored(colors), QByteArray::fromHex("00ffff"
                                                  "00000000"
                                                  "00000000"));
}

TEST(ColorDef, StoredOrderIsFlagsReservedBReservedAFillText)
{
    CColor_Def colors;
    // Colours are stored low byte first, so 0x00112233 becomes 33 22 11 00. Both flags together
    // give the leading 03.
    const COLORREF fill = 0x00112233;
    const COLORREF text = 0x00AABBCC;
    colors.SetColor(CLRSEL_FILL, &fill);
    colors.SetColor(CLRSEL_TEXT, &text);
    colors.m_byReservedA = 0x0A;
    colors.m_byReservedB = 0x0B;
    EXPECT_EQ(Stored(colors), QByteArray::fromHex("03"
                                                  "0b"
                                                  "0a"
                                                  "33221100"
                                                  "ccbbaa00"));
}

TEST(ColorDef, LoadingKeepsTheReservedBytesAsStored)
{
    const QByteArray bytes = QByteArray::fromHex("01"
                                                 "12"
                                                 "34"
                                                 "ff000000"
                                                 "00ff0000");
    CArchive load(bytes);
    CColor_Def colors;
    colors.Serialize(load);
    EXPECT_EQ(load.Remaining(), 0);
    EXPECT_EQ(colors.m_bySetFlags, 0x01);
    EXPECT_EQ(colors.m_byReservedB, 0x12);
    EXPECT_EQ(colors.m_byReservedA, 0x34);
    EXPECT_EQ(colors.m_clrFill, 0xFFu);
    EXPECT_EQ(colors.m_clrText, 0xFF00u);
    EXPECT_EQ(Stored(colors), bytes);

    // Assignment must carry the reserved bytes too, or a copied button would be stored differently
    // from its source.
    CColor_Def copy;
    copy = colors;
    EXPECT_EQ(Stored(copy), bytes);
}

TEST(ColorDef, ShortRecordIsRefused)
{
    // A full record is 3 + 4 + 4 = 11 bytes; this one has 10 and ends inside the text colour.
    CArchive load(QByteArray::fromHex("00ffff"
                                      "00000000"
                                      "000000"));
    CColor_Def colors;
    EXPECT_THROW(colors.Serialize(load), CArchiveException);
}

TEST(ColorDef, FillOnlyLeavesTheTextColourInherited)
{
    CColor_Def colors;
    colors.m_clrText = 0x00FFFFFF; // a value without its flag means nothing
    const COLORREF fill = 0x00804020;
    colors.SetColor(CLRSEL_FILL, &fill);
    EXPECT_EQ(colors.m_bySetFlags, CColor_Def::kFillSet);

    // The 7 is a marker: a colour that is not set must leave the caller's variable untouched.
    COLORREF out = 7;
    EXPECT_FALSE(colors.GetColor(CLRSEL_TEXT, &out));
    EXPECT_EQ(out, 7u);
    EXPECT_TRUE(colors.GetColor(CLRSEL_FILL, &out));
    EXPECT_EQ(out, fill);
    // A default selector bit does not change which colour is meant.
    EXPECT_TRUE(colors.GetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_FILL, &out));

    // A null colour clears the flag, and as fill was the one flag set, the flags return to 0.
    colors.SetColor(CLRSEL_FILL, nullptr);
    EXPECT_FALSE(colors.GetColor(CLRSEL_FILL, &out));
    EXPECT_EQ(colors.m_bySetFlags, 0);
}
} // namespace
