/*
 * These tests check how an HTML resource becomes table rows. Raw bytes go through HtmlResourceText
 * to become text, which ParseIconMap turns into a list owned by the caller and ParseTypeCodeTable
 * turns into global tables, counts and row indexes. Because those globals outlive a parse, most
 * tests that read them run on a fixture that resets part of them first. Some inputs are real
 * resource files with fixed row counts, others are small lists built to hit one edge of the
 * parser.
 */
#include "drivers/ConstantTables.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

QByteArray StockResource()
{
    QFile file(QStringLiteral(":/html/182.html"));
    // EXPECT is used because ASSERT needs a function returning void. If the open fails, the empty
    // array then trips the size checks in the tests.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The list starts with a stale row and the count at -1, so a parser that appends instead of
// replacing, or that leaves the count unset, fails in every test using this helper.
QList<RES_ICON_ENTRY> IconMap(const QString& text)
{
    QList<RES_ICON_ENTRY> map{{QStringLiteral("stale"), 1}};
    int count = -1;
    EXPECT_TRUE(ParseIconMap(&map, &count, text));
    EXPECT_EQ(count, map.size());
    return map;
}

// The leading item is a column header that must not come out as a row, so one entry in items gives
// a map of size 1.
QString IconList(const QString& items)
{
    return "<ol id=\"ResIconMap\"><li>Resource Name, Type Code</li>" + items + "</ol>";
}

QString TypeList(const QString& items)
{
    return "<ol id=\"TypeCodeTable\">\n<li>Label, Flgs, UEI Code</li>\n" + items + "</ol>";
}

class TypeCodes : public ::testing::Test
{
protected:
    // The maximum code carries over from one parse to the next, so it must start at 0. The indexes
    // start at -1 so that a parse writing 0 can be told from one that left them alone.
    void SetUp() override
    {
        g_nMaxTypeCode = 0;
        g_iTypeCodeUserValue = g_iTypeCodeOther = g_iTypeCodePower = -1;
    }
};

} // namespace

TEST(ConstantTables, StockIconMapIsUtf16WithItsMark)
{
    const QByteArray data = StockResource();
    ASSERT_GE(data.size(), 2);
    EXPECT_EQ(uchar(data[0]), 0xFF);
    EXPECT_EQ(uchar(data[1]), 0xFE);
    EXPECT_EQ(HtmlResourceText(data).at(0), QChar(0xFEFF)) << "the mark stays in the text";
}

TEST(ConstantTables, StockIconMapRows)
{
    const auto map = IconMap(HtmlResourceText(StockResource()));
    ASSERT_EQ(map.size(), 31);
    EXPECT_EQ(map[0].szName, "IDI_CLICK_DELAY");
    EXPECT_EQ(map[0].nTypeCode, 0u);
    // Rows 3 and 4 share a name, so duplicates must stay separate rows in file order.
    EXPECT_EQ(map[3].szName, "IDI_AAMAINICON");
    EXPECT_EQ(map[4].szName, "IDI_AAMAINICON");
    EXPECT_EQ(map[11].szName, "IDI_PLAY");
    EXPECT_EQ(map[11].nTypeCode, 31u);
    EXPECT_EQ(map[28].szName, "IDI_POWER");
    EXPECT_EQ(map[28].nTypeCode, 27u);
    EXPECT_EQ(map[30].szName, "IDI_PLAYPAUSE");
    EXPECT_EQ(map[30].nTypeCode, 71u);
}

TEST_F(TypeCodes, StockTableRows)
{
    ASSERT_TRUE(ParseTypeCodeTable(HtmlResourceText(StockResource())));
    // Both sizes are asserted before the loop, which indexes up to row 71.
    ASSERT_EQ(g_nTypeCodeCount, 72);
    ASSERT_EQ(g_pTypeCodeTable.size(), 72);
    struct Row {
        int row;
        const char* label;
        BYTE flags;
        DWORD code;
    };
    for (const Row& r : {Row{0, "N/A", 0x00, 0}, Row{1, "Television", 0x11, 0}, Row{11, "Home Cntrl", 0x11, 10},
                         Row{12, "1", 0x12, 1}, Row{27, "Power", 0x12, 16}, Row{44, "Display", 0x12, 33},
                         Row{45, "[User Value]", 0x12, 999}, Row{46, "Timer", 0x01, 0}, Row{47, "Clock", 0x01, 0},
                         Row{48, "Search Back", 0x02, 0}, Row{58, "Other", 0x01, 0}, Row{71, "Play/Pause", 0x02, 0}}) {
        const TYPE_CODE_ENTRY& e = g_pTypeCodeTable[r.row];
        EXPECT_EQ(e.szLabel, r.label) << "row " << r.row;
        EXPECT_EQ(e.nFlags, r.flags) << "row " << r.row;
        EXPECT_EQ(e.nCode, r.code) << "row " << r.row;
    }
    // The highest ordinary code is 33, in row 44; the 999 in row 45 does not count towards the
    // maximum.
    EXPECT_EQ(g_nMaxTypeCode, 33u);
    EXPECT_EQ(g_iTypeCodeUserValue, 45);
    EXPECT_EQ(g_iTypeCodeOther, 58);
    EXPECT_EQ(g_iTypeCodePower, 27);
}

TEST_F(TypeCodes, AnsiTextParsesToTheSameRows)
{
    QString text = HtmlResourceText(StockResource());
    // Without the mark, the same content is read as 8-bit text, and the result has no mark either.
    text.remove(0, 1); // without the mark
    const QString ansi = HtmlResourceText(text.toLocal8Bit());
    EXPECT_EQ(ansi, text);

    const auto fromUtf16 = IconMap(HtmlResourceText(StockResource()));
    const auto fromAnsi = IconMap(ansi);
    ASSERT_EQ(fromAnsi.size(), fromUtf16.size());
    for (qsizetype i = 0; i < fromAnsi.size(); ++i) {
        EXPECT_EQ(fromAnsi[i].szName, fromUtf16[i].szName);
        EXPECT_EQ(fromAnsi[i].nTypeCode, fromUtf16[i].nTypeCode);
    }
    ParseTypeCodeTable(ansi);
    ASSERT_EQ(g_nTypeCodeCount, 72);
    EXPECT_EQ(g_pTypeCodeTable[45].szLabel, "[User Value]");
}

TEST(ConstantTables, ResourceTextEndsAtTheFirstZero)
{
    // The explicit length keeps the embedded zeros, and the literal is split so that the "a" is
    // not read as part of the hex escape. The zero 16-bit unit after "b" ends the text, so "c" is
    // dropped.
    const QByteArray utf16("\xFF\xFE"
                           "a\0b\0\0\0c\0",
                           10);
    EXPECT_EQ(HtmlResourceText(utf16), QString(QChar(0xFEFF)) + "ab");
    EXPECT_EQ(HtmlResourceText(QByteArray("ab\0cd", 5)), "ab");
    // Five bytes are the mark, one whole unit for "a" and half a unit for "b", which is discarded.
    EXPECT_EQ(HtmlResourceText(QByteArray("\xFF\xFE"
                                          "a\0b",
                                          5)),
              QString(QChar(0xFEFF)) + "a")
        << "odd last byte";
    EXPECT_EQ(HtmlResourceText(QByteArray()), "");
}

// The special rows are found by position, not label: row 27 becomes the power index although it is
// called "Row27". Rows 45 and 58 lie beyond the 30 rows given, so their indexes become 0 rather
// than staying at -1.
TEST_F(TypeCodes, ShortTableLeavesTheFixedRowsItDoesNotReach)
{
    QString items;
    for (int i = 0; i < 30; ++i)
        items += QStringLiteral("<li>Row%1, 0x02, %1</li>").arg(i);
    ParseTypeCodeTable(TypeList(items));
    EXPECT_EQ(g_nTypeCodeCount, 30);
    EXPECT_EQ(g_iTypeCodeUserValue, 0);
    EXPECT_EQ(g_iTypeCodeOther, 0);
    EXPECT_EQ(g_iTypeCodePower, 27);
    EXPECT_EQ(g_nMaxTypeCode, 29u);
}

TEST(ConstantTables, SpacesAroundTheComma)
{
    const auto map = IconMap(IconList("<li>IDI_A,7</li><li>IDI_B , 8</li>"));
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map[0].szName, "IDI_A");
    EXPECT_EQ(map[0].nTypeCode, 7u);
    EXPECT_EQ(map[1].szName, "IDI_B ") << "the name keeps its trailing space";
    EXPECT_EQ(map[1].nTypeCode, 8u);
}

TEST(ConstantTables, LayoutAroundTheItemsIsIgnored)
{
    // This covers extra blanks in the list tag, comments between items, a line break between comma
    // and number, and a second list whose "X, 9" must not leak in.
    const auto map = IconMap("<html><body>\r\n<ol  id=\"ResIconMap\" \t>\r\n\t<li>Resource Name, Type Code</li>\r\n"
                             "\t<li>IDI_A, 1</li>\t<!-- 0 -->\r\n    <li>IDI_B,\r\n 2</li> <!-- 1 -->\r\n"
                             "\t<li>no comma here</li>\r\n</ol>\r\n<ol id=\"Other\"><li>X, 9</li></ol>");
    ASSERT_EQ(map.size(), 2) << "an item without a comma after the rows is no row";
    EXPECT_EQ(map[0].szName, "IDI_A");
    EXPECT_EQ(map[1].szName, "IDI_B");
    EXPECT_EQ(map[1].nTypeCode, 2u);
}

TEST(ConstantTables, NamesAndLabelsThatDoNotFitStayEmpty)
{
    // The longest name that fits has 29 characters and the longest label 15. One character more
    // empties the whole entry, including its code, but the row still counts, so later rows keep
    // their positions.
    const QString name29(29, 'N');
    const auto map = IconMap(IconList("<li>" + name29 + ", 3</li><li>" + QString(30, 'N') + ", 4</li>"));
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map[0].szName, name29);
    EXPECT_EQ(map[0].nTypeCode, 3u);
    EXPECT_EQ(map[1].szName, "");
    EXPECT_EQ(map[1].nTypeCode, 0u);

    // This test runs without the fixture, so it clears the carried-over maximum itself.
    g_nMaxTypeCode = 0;
    ParseTypeCodeTable(
        TypeList("<li>" + QString(15, 'L') + ", 0x12, 5</li><li>" + QString(16, 'L') + ", 0x12, 6</li>"));
    ASSERT_EQ(g_nTypeCodeCount, 2);
    EXPECT_EQ(g_pTypeCodeTable[0].szLabel, QString(15, 'L'));
    EXPECT_EQ(g_pTypeCodeTable[1].szLabel, "");
    EXPECT_EQ(g_pTypeCodeTable[1].nFlags, 0);
    EXPECT_EQ(g_pTypeCodeTable[1].nCode, 0u);
}

TEST_F(TypeCodes, FieldsAfterAScanStopStayZero)
{
    // Fields are read left to right and reading stops at the first bad one: "zz" is not
    // hexadecimal, so the valid 5 after it is never stored.
    ParseTypeCodeTable(TypeList("<li>Bad, zz, 5</li><li>Plain, 12, 3</li><li>Wide, 0x1FF, 7</li><li>Half, 0x02</li>"
                                "<li>Neg, 0x02, -1</li>"));
    ASSERT_EQ(g_nTypeCodeCount, 5);
    EXPECT_EQ(g_pTypeCodeTable[0].szLabel, "Bad");
    EXPECT_EQ(g_pTypeCodeTable[0].nFlags, 0);
    EXPECT_EQ(g_pTypeCodeTable[0].nCode, 0u);
    EXPECT_EQ(g_pTypeCodeTable[1].nFlags, 0x12) << "flags are hexadecimal with or without the prefix";
    EXPECT_EQ(g_pTypeCodeTable[1].nCode, 3u);
    EXPECT_EQ(g_pTypeCodeTable[2].nFlags, 0xFF) << "the low byte of the flags";
    EXPECT_EQ(g_pTypeCodeTable[3].nFlags, 0x02);
    EXPECT_EQ(g_pTypeCodeTable[3].nCode, 0u);
    EXPECT_EQ(g_pTypeCodeTable[4].nCode, 0xFFFFFFFFu) << "a negative code wraps as the C conversion does";
    // The codes are 0, 3, 7, 0 and the wrapped -1; the last is too large to count, which leaves 7.
    EXPECT_EQ(g_nMaxTypeCode, 7u);
}

TEST_F(TypeCodes, MaxCodeSkipsTheUserValueRowAndNeverFalls)
{
    // 999 is ignored and 12 is below 40, so the earlier maximum survives. After the reset, 1000 is
    // ignored too and 998 is taken, so the cut-off depends on the code and not on the row.
    g_nMaxTypeCode = 40;
    ParseTypeCodeTable(TypeList("<li>A, 0x12, 999</li><li>B, 0x12, 12</li>"));
    EXPECT_EQ(g_nMaxTypeCode, 40u);
    g_nMaxTypeCode = 0;
    ParseTypeCodeTable(TypeList("<li>A, 0x12, 1000</li><li>B, 0x12, 998</li>"));
    EXPECT_EQ(g_nMaxTypeCode, 998u);
}

TEST_F(TypeCodes, TextWithoutTheListGivesAnEmptyTable)
{
    ParseTypeCodeTable(TypeList("<li>A, 0x12, 5</li>"));
    ASSERT_EQ(g_nTypeCodeCount, 1);
    // A missing list still returns true, and it clears the row left by the previous parse, so
    // callers must look at the count to notice it.
    EXPECT_TRUE(ParseTypeCodeTable(IconList("<li>IDI_A, 1</li>")));
    EXPECT_EQ(g_nTypeCodeCount, 0);
    EXPECT_TRUE(g_pTypeCodeTable.isEmpty());
    EXPECT_TRUE(IconMap("<html></html>").isEmpty());
    EXPECT_TRUE(IconMap(IconList("")).isEmpty()) << "a header item alone is no list";
}

TEST(ConstantTables, PackIconMapParses)
{
    // This file is read from disk through a path joined at compile time, so the macro has to
    // expand to a string literal.
    QFile file(QStringLiteral(QVN4_FIXTURES_DIR "/../../iconpack/101.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto map = IconMap(HtmlResourceText(file.readAll()));
    ASSERT_EQ(map.size(), 22);
    EXPECT_EQ(map[0].szName, "ICONPACK00");
    EXPECT_EQ(map[21].szName, "ICONPACK21") << "the last item is indented with blanks";
    for (const RES_ICON_ENTRY& e : map)
        EXPECT_EQ(e.nTypeCode, 0u) << e.szName.toStdString();
}
