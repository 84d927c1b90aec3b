#include "MainDlgHarness.h"

#include "app/DialogMetrics.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "panels/PanelGeometry.h"
#include "platform/MulDiv.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace
{

// The measures below are those of DejaVu Sans, which every machine of ours has.
class PinnedFont
{
public:
    PinnedFont() : m_previous(QApplication::font()) { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"))); }
    ~PinnedFont()
    {
        QApplication::setFont(m_previous);
        theApp.m_nFontScale = 0;
    }

private:
    QFont m_previous;
};

// A main window started with the pinned font at a font scale, on a work area large enough for every fixed
// scale unless told another.
struct PinnedStart {
    explicit PinnedStart(DWORD fontScale = 0, QSize workArea = QSize(3840, 2160))
        : metrics([workArea] { return workArea; })
    {
        theApp.m_nFontScale = fontScale;
        theApp.SetDialogMetrics(&metrics);
        started = h.Start();
    }
    ~PinnedStart() { theApp.SetDialogMetrics(nullptr); }
    PinnedFont font;
    CScreenDialogMetrics metrics;
    CMainDlgHarness h;
    BOOL started = false;
};

struct ScaleCase {
    DWORD fontScale; // 8, 10 and 12 points
    int panelScaleX;
    int panelScaleY;
    int snapX;
    int snapY;
};

const ScaleCase kScales[] = {
    {0, 700, 1300, 114, 123},
    {1, 800, 1500, 100, 107},
    {2, 1000, 1900, 80, 84},
};

} // namespace

// "Maximize" (font scale 4) fits the main window, with the kit beside it, to the work area: on a large one a
// larger font and window than scale 3 gives (14 points), on the smallest screen the program is made for a
// smaller one, as scale 3 does there too.
TEST(MainDlgGeometry, TheFitScaleTakesTheLargestFontTheWorkAreaHolds)
{
    const struct {
        const char* what;
        DWORD fontScale;
        QSize workArea;
        bool larger;
    } cases[] = {
        {"a large screen", 4, {3840, 2160}, true},
        {"a small screen", 4, {1024, 768}, false},
        {"scale 3 on a small screen", 3, {1024, 768}, false},
    };
    QSize scale3;
    {
        const PinnedStart fixed(3);
        ASSERT_TRUE(fixed.started);
        ASSERT_EQ(fixed.h.dlg->GetWindow()->font().pointSize(), 14);
        scale3 = fixed.h.dlg->GetWindow()->size();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PinnedStart fit(c.fontScale, c.workArea);
        ASSERT_TRUE(fit.started);
        const QDialog* window = fit.h.dlg->GetWindow();
        if (c.larger) {
            EXPECT_GT(window->font().pointSize(), 14);
            EXPECT_GT(window->width(), scale3.width());
            EXPECT_GT(window->height(), scale3.height());
        } else {
            EXPECT_EQ(window->font().pointSize(), 13);
            EXPECT_LT(window->width(), scale3.width());
            EXPECT_LT(window->height(), scale3.height());
        }
    }
}

// The panel template's dialog units at each font scale; dialogs keep the measures of the resource font.
TEST(MainDlgGeometry, PanelTemplateMeasuresAtEachFontScale)
{
    for (const ScaleCase& c : kScales) {
        SCOPED_TRACE(c.fontScale);
        const PinnedStart start(c.fontScale);
        ASSERT_TRUE(start.started);
        EXPECT_EQ(g_nDialogScaleX, 700) << "7 pixels per 4 dialog units at 8 points";
        EXPECT_EQ(g_nDialogScaleY, 1300) << "13 pixels per 8 dialog units";
        EXPECT_EQ(g_nDlu100X, 175);
        EXPECT_EQ(g_nPanelScaleX, c.panelScaleX);
        EXPECT_EQ(g_nPanelScaleY, c.panelScaleY);
        EXPECT_EQ(g_nPanelSnapX, c.snapX);
        EXPECT_EQ(g_nPanelSnapY, c.snapY);
        EXPECT_EQ(g_nPanelCx, 200);
        EXPECT_EQ(g_nPanelCy, 160);
    }
}

// Panel units are finer than pixels, so any rectangle of the panel comes back to the same pixels.
TEST(MainDlgGeometry, PixelsToPanelUnitsAndBackAtEachFontScale)
{
    for (const ScaleCase& c : kScales) {
        SCOPED_TRACE(c.fontScale);
        const PinnedStart start(c.fontScale);
        ASSERT_TRUE(start.started);
        const int width = MulDiv(g_nPanelCx - 5, g_nPanelScaleX, 400);
        const int height = MulDiv(g_nPanelCy - 5, g_nPanelScaleY, 800);
        for (int left = 0; left < width; left += 7) {
            for (int top = 0; top < height; top += 11) {
                for (const QSize size : {QSize(1, 1), QSize(48, 24), QSize(width - left, 3)}) {
                    const RECT pixels{left, top, left + size.width(), top + size.height()};
                    RECT r = pixels;
                    PixelsToPanelUnits(r);
                    PanelUnitsToPixels(r);
                    ASSERT_EQ(r, pixels);
                }
            }
        }
        int x = 2000;
        int y = 1600;
        PanelPointToPixels(x, y);
        EXPECT_EQ(x, MulDiv(2001, c.panelScaleX, 40000));
        EXPECT_EQ(y, MulDiv(1601, c.panelScaleY, 80000));
    }
}

struct PanelSizeCase {
    int cx;
    int cy;
    int dx; // dcx × 100 × g_nPanelScaleX / 40000 at 8 points
    int dy;
};

// A larger or smaller panel moves the window's edges by its growth in pixels; the same size moves nothing.
TEST(MainDlgGeometry, PanelSizeGrowsTheWindowByTheScaledDifference)
{
    const PanelSizeCase cases[] = {{200, 160, 0, 0}, {240, 200, 70, 65}, {233, 167, 58, 11}, {180, 150, -35, -16}};
    for (const PanelSizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        PinnedStart start;
        ASSERT_TRUE(start.started);
        CMainDlgHarness& h = start.h;
        QWidget* window = h.dlg->GetWindow();
        const QSize before = window->size();
        const QRect lamp = h.Control(IDC_SEND_LAMP)->geometry();
        h.dlg->SetPanelSize(c.cx, c.cy);
        EXPECT_EQ(window->size(), before + QSize(c.dx, c.dy));
        EXPECT_EQ(h.Control(IDC_SEND_LAMP)->geometry(), lamp.translated(c.dx, c.dy));
        EXPECT_EQ(g_nPanelDefaultCx, 200);
        EXPECT_EQ(g_nPanelDefaultCy, 160);
    }
}

TEST(MainDlgGeometry, DialogsDockBesideTheWindowWhereTheyFit)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QWidget* window = h.dlg->GetWindow();
    const QRect work = window->screen()->availableGeometry();
    QDialog dialog;
    dialog.resize(120, 90);
    window->move(work.topLeft() + QPoint(10, 20));
    h.dlg->DockDialogBeside(&dialog);
    EXPECT_EQ(dialog.pos(), QPoint(window->frameGeometry().right() + 1, window->frameGeometry().top()));

    window->move(work.right() + 1 - window->frameGeometry().width() - 50, work.top() + 30);
    h.dlg->DockDialogBeside(&dialog);
    // The dialog's frame counts, the main window's decorations standing in before it is first shown.
    const int framed = h.dlg->DialogFrameSize(&dialog).width();
    EXPECT_EQ(dialog.pos(), QPoint(window->frameGeometry().left() - framed, window->frameGeometry().top()))
        << "no room on the right";
}

TEST(MainDlgGeometry, DialogsPlacedAtAnAnchorStayInTheWorkArea)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    const QRect work = h.dlg->GetWindow()->screen()->availableGeometry();
    QDialog dialog;
    dialog.resize(100, 80);
    const RECT middle{work.left() + 100, work.top() + 100, work.left() + 200, work.top() + 120};
    const QSize framed = h.dlg->DialogFrameSize(&dialog);
    h.dlg->PositionDialogAt(&dialog, middle);
    EXPECT_EQ(dialog.pos(), QPoint(middle.right - framed.width() / 2, middle.bottom));

    const RECT corner{work.right() - 60, work.bottom() - 30, work.right() - 20, work.bottom() - 10};
    h.dlg->PositionDialogAt(&dialog, corner);
    EXPECT_EQ(dialog.pos(), QPoint(corner.right - framed.width(), corner.top - framed.height()));

    h.dlg->PositionViewerDialog(&dialog);
    const QPoint origin = h.dlg->GetWindow()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(dialog.pos(), QPoint(origin.x() + h.Tabs()->width() / 2 - framed.width() / 2,
                                   origin.y() + MulDiv(2000, g_nPanelScaleY, 80000)));
}
