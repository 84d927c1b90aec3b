/*
 * Flows device blocks down ruled columns and across pages, drawing through the surface as it goes.
 * Start must succeed first, since it measures the column and tab stops and opens the first page.
 * After it, each BeginBlock prints a heading and is followed by a PrintCard for each line. Both
 * move m_pt, the left edge and height where the next item goes, and both change column when room
 * runs out. A FALSE from any of them means that a page could not be ended or started, or, from
 * Start, also that the page is too small.
 */
#include "app/TriggerCardLayout.h"

#include "platform/ResString.h"

#include <QStringList>

namespace
{

constexpr UINT IDS_BUTTON = 2120;
constexpr UINT IDS_KEY_TRIGGER = 2131;
constexpr UINT IDS_TRIGGER_REFERENCE_CARD = 2261;
constexpr UINT IDS_TIME_TRIGGER_REPORT = 2262;
constexpr UINT IDS_LISTEN_TRIGGER = 2263;

constexpr DWORD kImageStyles = 0xC0;
// A block never starts in a column with fewer lines left than this.
constexpr int kMinLinesLeft = 5;
constexpr int kMinLinesPerPage = 10;

} // namespace

// Measured for its width and not drawn by the layout: its 82 characters set how wide a column is
// in the surface's font.
const QString& CTriggerCardLayout::Ruler()
{
    static const QString ruler =
        QStringLiteral("---------1---------2---------3---------4---------5---------6---------7---------8--");
    return ruler;
}

// Eleven fields for the report's rows, so ten tab stops are in use. It is drawn through DrawTabbed
// like the rows, which keeps the headings above their values.
const QString& CTriggerCardLayout::ReportHeading()
{
    static const QString heading = QStringLiteral("*\t-- Time --\t-R\t-1\tS\tM\tT\tW\tR\tF\tS");
    return heading;
}

CTriggerCardLayout::CTriggerCardLayout(ITriggerCardSurface& surface, const TriggerCardMetrics& metrics, int nMode)
    : m_surface(surface), m_m(metrics), m_nMode(nMode)
{
}

// Each stop leaves two units beyond the widest text of the column before it: the star, the time, the random and
// one-week marks, the day letters.
void CTriggerCardLayout::MeasureTabs()
{
    static const QStringList fields{QStringLiteral("00:00:00 PM "),
                                    QStringLiteral("-R"),
                                    QStringLiteral("-1 "),
                                    QStringLiteral("S"),
                                    QStringLiteral("M"),
                                    QStringLiteral("T"),
                                    QStringLiteral("W"),
                                    QStringLiteral("R"),
                                    QStringLiteral("F")};
    // Stops are distances from the start of the text. If each character is 10 wide, the first is
    // 20, the second 20 + 2 + 120 = 142 and the third 142 + 2 + 20 = 164. Stops beyond the listed
    // fields are spaced for one letter.
    m_anTabs[0] = m_surface.TextWidth(QStringLiteral("* "));
    for (int i = 1; i < kTabCount; ++i) {
        const QString& field = i <= fields.size() ? fields.at(i - 1) : QStringLiteral("S");
        m_anTabs[i] = m_anTabs[i - 1] + 2 + m_surface.TextWidth(field);
    }
}

BOOL CTriggerCardLayout::Start()
{
    const int lh = m_m.nLineHeight;
    m_nColWidth = m_surface.TextWidth(Ruler());
    // Three lines are held back from the page height: 1000 units at a line height of 20 give (1000
    // - 60) / 20 = 47. A line height of zero gives no lines and so fails the test below instead of
    // dividing by zero.
    m_nLinesPerPage = lh > 0 ? (m_m.nVertRes - 3 * lh) / lh : 0;
    MeasureTabs();
    // The first column starts two units in, so the page must hold the ruler beyond that.
    if (m_m.nHorzRes < m_nColWidth + 2 || m_nLinesPerPage < kMinLinesPerPage)
        return false;
    return StartNewPage() && NextColumn(false);
}

BOOL CTriggerCardLayout::StartNewPage()
{
    m_nTextX = m_m.nCharWidth;
    m_nColX = 2;
    m_nColumn = 0;
    if (!m_surface.StartPage())
        return false;
    // Counted after StartPage has succeeded, so a failed page does not show in Pages().
    ++m_nPages;
    const QString title = LoadResString(m_nMode == 0 ? IDS_TRIGGER_REFERENCE_CARD : IDS_TIME_TRIGGER_REPORT);
    m_surface.DrawText(QPoint(m_nTextX, 0), QStringLiteral("Quilvane2 - ") + title);
    m_pt = QPoint(m_nColX, m_m.nLineHeight);
    return true;
}

// Every column is ruled from below the page header to the bottom, wherever the text stands.
BOOL CTriggerCardLayout::NextColumn(BOOL bAdvance)
{
    if (bAdvance) {
        m_nColX += m_nColWidth;
        ++m_nColumn;
        m_nTextX = m_nColX + m_m.nCharWidth;
    }
    // With a width of 500 on a page of 1100, columns start at 2 and 502; the next, at 1002, has 98
    // left and moves to a new page at 2. The new page is not tested again, because Start has made
    // sure that one column fits.
    if (m_nColWidth > m_m.nHorzRes - m_nColX) {
        if (!m_surface.EndPage() || !StartNewPage())
            return false;
    }
    const int top = m_m.nLineHeight;
    m_surface.DrawLine(QPoint(m_nColX, top), QPoint(m_nColX, m_m.nVertRes));
    m_surface.DrawLine(QPoint(m_nColX + m_nColWidth, top), QPoint(m_nColX + m_nColWidth, m_m.nVertRes));
    // Advancing on the same page keeps the height of the text. After a page break StartNewPage has
    // already put m_pt at the top, so the kept height is the top too.
    m_pt = QPoint(m_nColX, bAdvance ? m_pt.y() : top);
    return true;
}

BOOL CTriggerCardLayout::NextColumnTop()
{
    if (!NextColumn(true))
        return false;
    m_pt = QPoint(m_nColX, m_m.nLineHeight);
    return true;
}

BOOL CTriggerCardLayout::BeginBlock(const QString& title, int nLines)
{
    // Kept because PrintCard repeats the heading when the block runs on into another column.
    m_strBlockTitle = title;
    // With no lines the heading is printed at the current point, without the blank line or a test
    // for room.
    if (nLines > 0) {
        const int lh = m_m.nLineHeight;
        m_pt.ry() += lh;
        const int remaining = m_m.nVertRes - m_pt.y();
        // Must match what is drawn: a line and a quarter for each card in PrintCard, two and a
        // quarter for the heading. Ten cards at a line height of 20 need 10 * 25 + 45 = 295.
        const int needed = nLines * (lh + lh / 4) + 2 * lh + lh / 4;
        const bool fitsEmptyColumn = needed < m_m.nVertRes - 2 * lh;
        // With 200 left, those 295 go to the next column. Forty cards need 1045, more than an
        // empty column on a page of 1000 holds, so that block starts here if five lines remain and
        // PrintCard breaks it.
        if ((remaining < kMinLinesLeft * lh || (needed > remaining && fitsEmptyColumn)) && !NextColumnTop())
            return false;
    }
    PrintBlockHeading();
    return true;
}

void CTriggerCardLayout::PrintBlockHeading()
{
    const int lh = m_m.nLineHeight;
    const int right = m_nColX + m_nColWidth;
    const int third = m_nTextX + m_nColWidth / 3;
    int y = m_pt.y();
    m_surface.DrawLine(QPoint(m_pt.x(), y), QPoint(right, y));
    y += lh / 4;
    m_surface.DrawText(QPoint(m_nTextX, y), QStringLiteral("Device: ") + m_strBlockTitle);
    y += lh;
    m_surface.DrawText(QPoint(m_nTextX, y), LoadResString(IDS_BUTTON));
    if (m_nMode == 0) {
        m_surface.DrawText(QPoint(third, y), LoadResString(IDS_LISTEN_TRIGGER));
        m_surface.DrawText(QPoint(m_nTextX + 2 * m_nColWidth / 3, y), LoadResString(IDS_KEY_TRIGGER));
    } else {
        DrawTabbed(third, y, ReportHeading());
    }
    y += lh;
    m_surface.DrawLine(QPoint(m_nColX, y), QPoint(right, y));
    // The cards continue from the lower rule; PrintCard adds the quarter line of space itself.
    m_pt = QPoint(m_nColX, y);
}

BOOL CTriggerCardLayout::PrintCard(const TriggerCardLine& line)
{
    const int lh = m_m.nLineHeight;
    // The card is tested with its space above, before anything is drawn, so a line is never split
    // between columns.
    if (m_pt.y() + lh / 4 + lh > m_m.nVertRes) {
        if (!NextColumnTop())
            return false;
        PrintBlockHeading();
    }
    const int top = m_pt.y() + lh / 4;
    // One character is kept free between neighbouring thirds: a column of 600 with characters of
    // 10 gives cells of 190.
    const int cellWidth = m_nColWidth / 3 - m_m.nCharWidth;
    int x = m_nTextX;
    if (line.style & kImageStyles) {
        const QRect box(x, top, lh * 3 / 2, lh);
        m_surface.DrawImage(box, line);
        x = box.x() + box.width();
    }
    // The label gets what the image leaves: at a line height of 20 the box takes 30 of the 190 and
    // the label 160. The limit at zero covers an image wider than its cell.
    m_surface.DrawClippedText(QRect(x, top, std::max(0, m_nTextX + cellWidth - x), lh), line.label);
    const int third = m_nTextX + m_nColWidth / 3;
    if (m_nMode == 0) {
        m_surface.DrawClippedText(QRect(third, top, cellWidth, lh), line.triggerText);
        m_surface.DrawClippedText(QRect(m_nTextX + 2 * m_nColWidth / 3, top, cellWidth, lh), line.keyText);
    } else {
        DrawTabbed(third, top, line.triggerText);
    }
    m_pt = QPoint(m_nColX, top + lh);
    return true;
}

// Before Start the stops are all zero, and the fields then simply follow one another.
QList<int> CTriggerCardLayout::TabbedFieldPositions(int x, const QString& text) const
{
    QList<int> positions;
    int at = x;
    for (const QString& field : text.split(QLatin1Char('\t'))) {
        if (!positions.isEmpty()) {
            // Past the last stop a field follows straight on.
            for (const int tab : m_anTabs) {
                // The stop must lie beyond the end of the text, not on it. With stops at 20 and
                // 142 and x at 0, a star 10 wide is followed by an empty field at 20 and the next
                // field at 142, so an empty field still uses up its stop.
                if (x + tab > at) {
                    at = x + tab;
                    break;
                }
            }
        }
        positions.append(at);
        at += m_surface.TextWidth(field);
    }
    return positions;
}

void CTriggerCardLayout::DrawTabbed(int x, int y, const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('\t'));
    const QList<int> positions = TabbedFieldPositions(x, text);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Empty fields are not drawn but have their place in positions, so the two lists keep the
        // same index.
        if (!fields.at(i).isEmpty())
            m_surface.DrawText(QPoint(positions.at(i), y), fields.at(i));
    }
}
