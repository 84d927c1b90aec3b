// The trigger documents' layout on a recording surface with chosen metrics: where blocks start, how a long block
// runs on over columns and pages, when nothing is printed, and the report's columns under its heading.
#include "app/TriggerCardLayout.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButton.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QLine>
#include <QStringList>
#include <ctime>

namespace
{

struct DrawnText {
    int page;
    QPoint at;
    QString text;
};

struct DrawnCell {
    int page;
    QRect cell;
    QString text;
};

// Widths per character: all 4 units unless listed, so proportional text is measured as a printer font would.
class CRecordingSurface : public ITriggerCardSurface
{
public:
    int TextWidth(const QString& text) const override
    {
        int width = 0;
        for (const QChar c : text)
            width += widths.value(c, 4);
        return width;
    }
    BOOL StartPage() override
    {
        ++pages;
        return pageFails != pages;
    }
    BOOL EndPage() override { return true; }
    void DrawLine(QPoint from, QPoint to) override { lines.append({pages, QLine(from, to)}); }
    void DrawText(QPoint at, const QString& text) override { texts.append({pages, at, text}); }
    void DrawClippedText(const QRect& cell, const QString& text) override { cells.append({pages, cell, text}); }
    void DrawImage(const QRect& box, const TriggerCardLine& line) override { images.append({pages, box, line.label}); }

    bool NothingDrawn() const { return pages == 0 && lines.isEmpty() && texts.isEmpty() && cells.isEmpty(); }
    QList<DrawnText> TextsStartingWith(const QString& start) const
    {
        QList<DrawnText> found;
        for (const DrawnText& t : texts) {
            if (t.text.startsWith(start))
                found.append(t);
        }
        return found;
    }

    QHash<QChar, int> widths;
    int pages = 0;
    int pageFails = 0; // the page number whose start fails; 0 none
    QList<QPair<int, QLine>> lines;
    QList<DrawnText> texts;
    QList<DrawnCell> cells;
    QList<DrawnCell> images;
};

// Line height 10 (a line of a block takes 12), character width 4: the ruler is 328 wide, two columns fit the
// 700-unit page and the 300-unit page holds 27 lines.
constexpr TriggerCardMetrics kPage{10, 4, 700, 300};
constexpr int kColumnWidth = 82 * 4;

TriggerCardLine Line(const QString& label, DWORD style = 0)
{
    return {nullptr, style, label, QStringLiteral("Ctrl+K"), QStringLiteral("Power")};
}

void PrintBlock(CTriggerCardLayout& layout, const QString& title, int lines)
{
    ASSERT_TRUE(layout.BeginBlock(title, lines));
    for (int i = 0; i < lines; ++i)
        ASSERT_TRUE(layout.PrintCard(Line(title + QString::number(i))));
}

// The column (0 or 1) in which a drawing at x lies.
int ColumnAt(int x)
{
    return (x - 2) / kColumnWidth;
}

} // namespace

TEST(TriggerCardLayout, BlocksStartInANewColumnWhenTheyFitOnlyThereOrTooLittleIsLeft)
{
    struct Case {
        const char* what;
        int firstLines;  // the block already in the first column
        int secondLines; // the block that follows it
        int secondColumn;
        int secondTop; // its heading's rule
    };
    // The first block ends at 20 + 22 + 12 n; the next starts a line lower.
    const Case cases[] = {
        {"fits in the rest of the column", 15, 1, 0, 232},
        {"fits only an empty column", 15, 10, 1, 10},
        {"fewer than five lines left, though it would fit", 17, 1, 1, 10},
        {"five and a half lines left", 16, 1, 0, 244},
        {"the longest block an empty column holds", 15, 21, 1, 10},
        {"one line longer: starts in place", 15, 22, 0, 232},
        {"too long for any column: starts in place", 2, 60, 0, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingSurface surface;
        CTriggerCardLayout layout(surface, kPage, 0);
        ASSERT_TRUE(layout.Start());
        PrintBlock(layout, QStringLiteral("First"), c.firstLines);
        PrintBlock(layout, QStringLiteral("Second"), c.secondLines);
        const QList<DrawnText> headings = surface.TextsStartingWith(QStringLiteral("Device: Second"));
        ASSERT_FALSE(headings.isEmpty());
        EXPECT_EQ(headings.first().page, 1);
        EXPECT_EQ(ColumnAt(headings.first().at.x()), c.secondColumn);
        EXPECT_EQ(headings.first().at.y(), c.secondTop + 10 / 4) << "the title a quarter line below the rule";
    }
}

TEST(TriggerCardLayout, ALongBlockRunsOnOverColumnsAndPagesWithItsHeadingInEach)
{
    CRecordingSurface surface;
    CTriggerCardLayout layout(surface, kPage, 0);
    ASSERT_TRUE(layout.Start());
    PrintBlock(layout, QStringLiteral("Small"), 2);
    PrintBlock(layout, QStringLiteral("Big"), 80);

    // Where each line went, and in which columns the heading stands.
    QList<QPair<int, int>> lineColumns;
    int expected = 0;
    for (const DrawnCell& cell : surface.cells) {
        if (!cell.text.startsWith(QStringLiteral("Big")))
            continue;
        EXPECT_EQ(cell.text, QStringLiteral("Big%1").arg(expected++)) << "every line once, in order";
        EXPECT_LE(cell.cell.bottom(), kPage.nVertRes) << "on the page";
        EXPECT_GE(cell.cell.x(), 2 + ColumnAt(cell.cell.x()) * kColumnWidth) << "inside its column";
        const QPair<int, int> column{cell.page, ColumnAt(cell.cell.x())};
        if (lineColumns.isEmpty() || lineColumns.last() != column)
            lineColumns.append(column);
    }
    EXPECT_EQ(expected, 80);
    QList<QPair<int, int>> headingColumns;
    for (const DrawnText& heading : surface.TextsStartingWith(QStringLiteral("Device: Big")))
        headingColumns.append({heading.page, ColumnAt(heading.at.x())});
    EXPECT_EQ(headingColumns, lineColumns) << "the heading repeated in each column the block reaches";
    EXPECT_GE(surface.pages, 2);
    // Each column ruled left and right from below the page title to the bottom, also one begun low on the page.
    for (const auto& [page, column] : lineColumns) {
        for (const int x : {2 + column * kColumnWidth, 2 + (column + 1) * kColumnWidth}) {
            const QPair<int, QLine> rule{page, QLine(x, 10, x, kPage.nVertRes)};
            EXPECT_TRUE(surface.lines.contains(rule)) << "page " << page << " x " << x;
        }
    }
    EXPECT_EQ(surface.TextsStartingWith(QStringLiteral("Device: Big")).first().at.y(), 76 + 2) << "in place";
    EXPECT_EQ(surface.TextsStartingWith(QStringLiteral("Quilvane2 - Trigger Reference Card")).size(), surface.pages)
        << "each page has the title";
}

TEST(TriggerCardLayout, APageThatCannotHoldOneColumnOfTenLinesPrintsNothing)
{
    struct Case {
        int horzRes;
        int vertRes;
        bool printed;
    };
    const Case cases[] = {
        {kColumnWidth + 1, 300, false}, // narrower than the ruler beyond the first column's edge
        {kColumnWidth + 2, 300, true},
        {700, 129, false}, // nine lines
        {700, 130, true},  // ten lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horzRes << " x " << c.vertRes);
        CRecordingSurface surface;
        CTriggerCardLayout layout(surface, {10, 4, c.horzRes, c.vertRes}, 0);
        EXPECT_EQ(bool(layout.Start()), c.printed);
        EXPECT_EQ(surface.NothingDrawn(), !c.printed);
    }
}

TEST(TriggerCardLayout, AFailingPageStartEndsThePrint)
{
    CRecordingSurface surface;
    surface.pageFails = 2;
    CTriggerCardLayout layout(surface, kPage, 0);
    ASSERT_TRUE(layout.Start());
    ASSERT_TRUE(layout.BeginBlock(QStringLiteral("Big"), 80));
    int printed = 0;
    while (printed < 80 && layout.PrintCard(Line(QStringLiteral("x"))))
        ++printed;
    EXPECT_LT(printed, 80) << "a line that needs the second page is refused";
    EXPECT_GT(printed, 20) << "the first page's two columns are filled";
}

// Each line: the image box only for icon and bitmap buttons, the label after it in the first third, the trigger
// and key texts in the next thirds, none reaching into the next cell or past the column.
TEST(TriggerCardLayout, CardCellsStayInTheirThirds)
{
    struct Case {
        DWORD style;
        bool image;
    };
    const Case cases[] = {{0, false}, {BS_ICON, true}, {BS_BITMAP, true}, {BS_MULTILINE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CRecordingSurface surface;
        CTriggerCardLayout layout(surface, kPage, 0);
        ASSERT_TRUE(layout.Start());
        ASSERT_TRUE(layout.BeginBlock(QStringLiteral("TV"), 1));
        ASSERT_TRUE(layout.PrintCard(Line(QStringLiteral("Power"), c.style)));
        ASSERT_EQ(surface.cells.size(), 3);
        const QRect label = surface.cells[0].cell;
        const QRect trigger = surface.cells[1].cell;
        const QRect key = surface.cells[2].cell;
        EXPECT_EQ(surface.cells[1].text, QStringLiteral("Power"));
        EXPECT_EQ(surface.cells[2].text, QStringLiteral("Ctrl+K"));
        EXPECT_EQ(surface.images.size(), c.image ? 1 : 0);
        const int textX = 4; // one character in
        EXPECT_EQ(label.x(), c.image ? textX + 15 : textX) << "after an image box a line and a half wide";
        EXPECT_LT(label.right(), trigger.left());
        EXPECT_LT(trigger.right(), key.left());
        EXPECT_LE(key.right(), 2 + kColumnWidth);
        EXPECT_EQ(trigger.left(), textX + kColumnWidth / 3);
        EXPECT_EQ(key.left(), textX + 2 * kColumnWidth / 3);
        // The column heads stand over the cells.
        EXPECT_EQ(surface.TextsStartingWith(QStringLiteral("Listen Trigger")).first().at.x(), trigger.left());
        EXPECT_EQ(surface.TextsStartingWith(QStringLiteral("Key Trigger")).first().at.x(), key.left());
    }
}

// With widths as uneven as a printer font's, each field of every report row stands where the heading's field of
// the same column stands.
TEST(TriggerCardLayout, ReportDayColumnsLineUpUnderTheHeading)
{
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    CRecordingSurface surface;
    surface.widths = {{'0', 6}, {'1', 6}, {'2', 6}, {'5', 6}, {'9', 6}, {':', 3},  {' ', 3}, {'A', 8}, {'P', 7},
                      {'M', 9}, {'-', 4}, {'R', 8}, {'S', 7}, {'T', 6}, {'W', 11}, {'F', 6}, {'.', 3}, {'*', 4}};
    CTriggerCardLayout layout(surface, kPage, 1);
    ASSERT_TRUE(layout.Start());

    struct Row {
        qint64 timeOfDay;
        DWORD flags;
    };
    const Row rows[] = {
        {0, TT_WEEKDAYS},                                                        // 12:00:00 AM, every day
        {22 * 3600 + 59 * 60 + 59, TT_ENABLED | TT_RANDOM | TT_ONE_WEEK | 0x40}, // 10:59:59 PM, Sunday
        {12 * 3600, TT_ENABLED | 0x01 | 0x08},                                   // Saturday and Wednesday
        {9 * 3600 + 5 * 60, 0x22},                                               // Monday, Friday
    };
    ASSERT_TRUE(layout.BeginBlock(QStringLiteral("Lights"), int(std::size(rows))));
    const int headingY = surface.TextsStartingWith(QStringLiteral("-- Time --")).first().at.y();
    QList<int> headingX;
    for (const DrawnText& t : surface.texts) {
        if (t.at.y() == headingY && t.at.x() > 2 + kColumnWidth / 3)
            headingX.append(t.at.x());
    }
    ASSERT_EQ(headingX.size(), 11) << "star, time, random, one week, seven days";
    for (const Row& row : rows) {
        CTimeTrigger trigger;
        trigger.m_tTimeOfDay = row.timeOfDay;
        trigger.m_dwFlags = row.flags;
        QString summary;
        trigger.FormatSummary(summary);
        SCOPED_TRACE(summary.toStdString());
        const qsizetype before = surface.texts.size();
        ASSERT_TRUE(layout.PrintCard({nullptr, 0, QStringLiteral("Porch"), {}, summary}));
        QList<int> rowX;
        for (qsizetype i = before; i < surface.texts.size(); ++i)
            rowX.append(surface.texts[i].at.x());
        EXPECT_EQ(rowX, headingX) << "star, time, marks and days under their heads";
        EXPECT_EQ(layout.TabbedFieldPositions(headingX.first(), summary), headingX);
    }
    if (savedTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}
