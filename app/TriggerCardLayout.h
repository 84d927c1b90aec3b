#pragma once
// Where the trigger documents put things: narrow columns of device blocks side by side on each page, each
// block a heading and one line per button, kept in one column where it can be. The layout only decides
// positions and breaks; it draws through a surface, which the printer fills with a painter and the tests with
// a recorder, so the breaks can be checked with any line height, character width and page size.
#include "platform/WinTypes.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

class CQuilvaneButton;

// One button's line: the image (for an icon or bitmap style) and three texts.
struct TriggerCardLine {
    CQuilvaneButton* button = nullptr; // handed to the surface for its image; the layout never reads it
    DWORD style = 0;                   // BS_ICON / BS_BITMAP decide whether there is an image box
    QString label;
    QString keyText;
    QString triggerText;
};

// What the layout draws on. The font is the surface's: TextWidth measures in it, in device units.
class ITriggerCardSurface
{
public:
    virtual ~ITriggerCardSurface() = default;
    virtual int TextWidth(const QString& text) const = 0;
    virtual BOOL StartPage() = 0;
    virtual BOOL EndPage() = 0;
    virtual void DrawLine(QPoint from, QPoint to) = 0;
    // The text's top left at the point.
    virtual void DrawText(QPoint at, const QString& text) = 0;
    // The text from the cell's top left, cut off at the cell's edges.
    virtual void DrawClippedText(const QRect& cell, const QString& text) = 0;
    virtual void DrawImage(const QRect& box, const TriggerCardLine& line) = 0;
};

// Device units of the page and the font.
struct TriggerCardMetrics {
    int nLineHeight = 0; // font height and external leading
    int nCharWidth = 0;  // average character width
    int nHorzRes = 0;    // printable width
    int nVertRes = 0;    // printable height
};

class CTriggerCardLayout
{
public:
    static constexpr int kTabCount = 30;
    // Mode 0 the reference card, 1 the time trigger report.
    CTriggerCardLayout(ITriggerCardSurface& surface, const TriggerCardMetrics& metrics, int nMode);

    // Measures the column and the report's tab stops; FALSE, with nothing drawn, when the page cannot hold one
    // column of ten lines. Otherwise the first page and its first column.
    BOOL Start();
    BOOL BeginBlock(const QString& title, int nLines);
    BOOL PrintCard(const TriggerCardLine& line);
    BOOL StartNewPage();
    BOOL NextColumn(BOOL bAdvance);

    // A tab-separated text laid out from x as the report's rows are: each field after a tab starts at the first
    // stop beyond the end of the text before it. The x of each field, in order.
    QList<int> TabbedFieldPositions(int x, const QString& text) const;

    int ColumnWidth() const { return m_nColWidth; }
    int LinesPerPage() const { return m_nLinesPerPage; }
    int Column() const { return m_nColumn; }
    int Pages() const { return m_nPages; }
    const std::array<int, kTabCount>& Tabs() const { return m_anTabs; }
    QPoint CurrentPoint() const { return m_pt; }

    static const QString& Ruler();
    static const QString& ReportHeading();

private:
    void MeasureTabs();
    void PrintBlockHeading();
    // To the next column's top, below the page header; FALSE when no page could be started.
    BOOL NextColumnTop();
    void DrawTabbed(int x, int y, const QString& text);

    ITriggerCardSurface& m_surface;
    TriggerCardMetrics m_m;
    int m_nMode;
    std::array<int, kTabCount> m_anTabs{};
    QString m_strBlockTitle;
    int m_nTextX = 0;
    int m_nColX = 0;
    int m_nColWidth = 0;
    int m_nLinesPerPage = 0;
    int m_nColumn = 0;
    int m_nPages = 0;
    QPoint m_pt;
};
