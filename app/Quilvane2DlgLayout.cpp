// The main window's geometry: the device panel template measured in dialog units of its font, and the
// window laid out around a panel of that size.
#include "app/AppGlobals.h"
#include "app/DialogMetrics.h"
#include "app/DialogPlacement.h"
#include "app/MainDialogWindow.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "app/WindowFrame.h"
#include "panels/ButtonKit.h"
#include "panels/ButtonKitTemplates.h"
#include "panels/DialogUnits.h"
#include "panels/PanelGeometry.h"
#include "platform/MulDiv.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>

namespace
{

constexpr UINT IDD_DEVICE_PANEL = 115;
constexpr QSize kPanelTemplateSize(200, 160); // dialog units
constexpr int kResourceFontPoints = 8;

// The window's layout in dialog units.
constexpr int kMargin = 4;
constexpr int kRowGap = 3;
constexpr int kStatusHeight = 10;
constexpr int kLampSize = 8;
constexpr int kLampGap = 3;

// A tab strip whose pages hold a panel of that size, however many tabs it has.
QSize TabStripSize(const QStyle* style, const QFontMetrics& metrics, QSize panelPixels)
{
    const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int bar = metrics.height() + style->pixelMetric(QStyle::PM_TabBarTabVSpace);
    return panelPixels + QSize(frame, frame + bar);
}

// The window's size below the menu bar around a tab strip of that size.
QSize WindowAroundStrip(QSize strip, const QFont& font)
{
    const auto pixels = [&font](int dluX, int dluY) { return DialogUnitsToPixels(QSize(dluX, dluY), font); };
    const QSize margin = pixels(kMargin, kMargin);
    return {strip.width() + 2 * margin.width(),
            margin.height() + strip.height() + pixels(0, kRowGap).height() + pixels(0, kStatusHeight).height() +
                margin.height()};
}

} // namespace

QFont CQuilvane2Dlg::DialogFont(UINT templateId) const
{
    QFont font = QApplication::font();
    font.setPointSize(theApp.ScaleDialogFont(templateId));
    return font;
}

// The template once at its resource font, for the layouts of dialogs, then at this run's font scale.
void CQuilvane2Dlg::MeasurePanelTemplate()
{
    QFont resourceFont = QApplication::font();
    resourceFont.setPointSize(kResourceFontPoints);
    const QSize pixels = DialogUnitsToPixels(kPanelTemplateSize, resourceFont);
    g_nDialogScaleX = MulDiv(pixels.width(), 400, kPanelTemplateSize.width());
    g_nDialogScaleY = MulDiv(pixels.height(), 800, kPanelTemplateSize.height());
    SetPanelSize(0, 0);
    g_nDlu100X = MulDiv(g_nDialogScaleX, 10000, 40000);
    g_nPanelSnapX = MulDiv(2, 40000, g_nPanelScaleX);
    g_nPanelSnapY = MulDiv(2, 80000, g_nPanelScaleY);
}

void CQuilvane2Dlg::SetPanelSize(int cx, int cy)
{
    if (m_szPanelTemplate.isEmpty()) {
        m_szPanelTemplate = kPanelTemplateSize;
        g_nPanelDefaultCx = m_szPanelTemplate.width();
        g_nPanelDefaultCy = m_szPanelTemplate.height();
    }
    if (cx > 0 && cy > 0)
        m_szPanelTemplate = QSize(cx, cy);
    g_nPanelCx = m_szPanelTemplate.width();
    g_nPanelCy = m_szPanelTemplate.height();
    m_szPanelPixels = DialogUnitsToPixels(m_szPanelTemplate, DialogFont(IDD_DEVICE_PANEL));
    g_nPanelScaleX = MulDiv(m_szPanelPixels.width(), 400, g_nPanelCx);
    g_nPanelScaleY = MulDiv(m_szPanelPixels.height(), 800, g_nPanelCy);
    if (m_pWnd)
        LayOut();
}

BOOL CQuilvane2Dlg::SetMenuHidden(BOOL bHide)
{
    if (!m_pWnd)
        return false;
    QMenuBar* menu = m_pWnd->MenuBar();
    const BOOL bWasHidden = menu->isHidden();
    menu->setHidden(bHide);
    LayOut();
    return bWasHidden;
}

// The menu bar on top; under it the tab strip holding a panel of the measured size; below that the status
// line and, at the right, the send lamp and the receive lamp.
void CQuilvane2Dlg::LayOut()
{
    const QFont font = m_pWnd->font();
    const auto pixels = [&font](int dluX, int dluY) { return DialogUnitsToPixels(QSize(dluX, dluY), font); };
    const QSize margin = pixels(kMargin, kMargin);
    QMenuBar* menu = m_pWnd->MenuBar();
    const int menuHeight = menu->isHidden() ? 0 : menu->sizeHint().height();
    QTabWidget* tabs = m_pWnd->Tabs();
    tabs->setGeometry(QRect(QPoint(margin.width(), menuHeight + margin.height()),
                            TabStripSize(tabs->style(), tabs->fontMetrics(), m_szPanelPixels)));
    const int rowTop = tabs->geometry().bottom() + 1 + pixels(0, kRowGap).height();
    const QSize lamp = pixels(kLampSize, kLampSize);
    const int statusHeight = pixels(0, kStatusHeight).height();
    const int lampTop = rowTop + (statusHeight - lamp.height()) / 2;
    const int gap = pixels(kLampGap, 0).width();
    const int receiveLeft = tabs->geometry().right() + 1 - lamp.width();
    m_pWnd->ReceiveLamp()->setGeometry(receiveLeft, lampTop, lamp.width(), lamp.height());
    m_pWnd->SendLamp()->setGeometry(receiveLeft - gap - lamp.width(), lampTop, lamp.width(), lamp.height());
    m_pWnd->StatusLine()->setGeometry(margin.width(), rowTop, receiveLeft - 2 * gap - lamp.width() - margin.width(),
                                      statusHeight);
    const QSize window = WindowAroundStrip(tabs->size(), font) + QSize(0, menuHeight);
    menu->setGeometry(0, 0, window.width(), menuHeight);
    m_pWnd->setFixedSize(window);
}

// The window system's frame of a dialog: before the window manager has framed it, the main window's
// decorations stand in for its own. A dialog not shown yet takes now the size its showing would give it.
QSize CQuilvane2Dlg::DialogFrameSize(QWidget* pDlg) const
{
    if (!pDlg->isVisible()) {
        pDlg->ensurePolished();
        if (QLayout* layout = pDlg->layout())
            layout->activate();
        if (!pDlg->testAttribute(Qt::WA_Resized))
            pDlg->adjustSize();
    }
    const QRect own = WindowFrame(*pDlg);
    if (own != pDlg->geometry())
        return own.size();
    return pDlg->size().grownBy(StandInFrameMargins());
}

QMargins CQuilvane2Dlg::StandInFrameMargins() const
{
    if (!m_pWnd)
        return {};
    const QRect frame = WindowFrame(*m_pWnd);
    const QRect client = m_pWnd->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The frames count: a dialog keeps clear of the main window's frame and of the button kit's. There is no
// theme border to pad with; the caption step is the main window's title bar.
void CQuilvane2Dlg::DockDialogBeside(QWidget* pDlg)
{
    if (m_pWnd)
        DockDialogBeside(pDlg, WindowFrame(*m_pWnd));
}

void CQuilvane2Dlg::DockDialogBeside(QWidget* pDlg, const QRect& main)
{
    if (!m_pWnd || !pDlg)
        return;
    std::optional<QRect> kit;
    if (m_pButtonKit && m_pButtonKit != pDlg && m_pButtonKit->isVisible())
        kit = WindowFrame(*m_pButtonKit);
    std::optional<QRect> sheet;
    if (g_pActivePropSheet && g_pActivePropSheet != pDlg && g_pActivePropSheet->isVisible())
        sheet = WindowFrame(*g_pActivePropSheet);
    const int caption = m_pWnd->geometry().top() - main.top();
    const QRect work = WorkAreaOf(*m_pWnd);
    const QSize size = DialogFrameSize(pDlg);
    QPoint at = DockedDialogPosition(work, main, kit, size, caption, sheet);
    const auto covered = [&](QPoint dialog) {
        const QRect placed(dialog, size);
        return placed.intersects(main) || (kit && placed.intersects(*kit));
    };
    // Where neither side has room, the window and the kit move over to make it, if the screen is wide enough.
    if (const int shift = ShiftMakingRoomBeside(work, kit ? main | *kit : main, size.width()); shift && covered(at)) {
        MoveWindowsBy(shift, pDlg);
        const std::optional<QRect> movedKit = kit ? std::optional(kit->translated(shift, 0)) : std::nullopt;
        at = DockedDialogPosition(work, main.translated(shift, 0), movedKit, size, caption, sheet);
    }
    MoveFrameTo(pDlg, at);
    pDlg->raise();
}

void CQuilvane2Dlg::MoveWindowsBy(int dx, const QWidget* pDlg)
{
    m_pWnd->move(m_pWnd->pos() + QPoint(dx, 0));
    if (m_pButtonKit && m_pButtonKit != pDlg && m_pButtonKit->isVisible())
        m_pButtonKit->move(m_pButtonKit->pos() + QPoint(dx, 0));
}

// A window made but not framed yet is moved by its client area; the main window's decorations stand in for
// the frame it will get, so that the frame comes to lie at the place.
void CQuilvane2Dlg::MoveFrameTo(QWidget* pDlg, QPoint frameTopLeft) const
{
    QPoint offset;
    if (pDlg->testAttribute(Qt::WA_WState_Created) && WindowFrame(*pDlg) == pDlg->geometry()) {
        const QMargins decorations = StandInFrameMargins();
        offset = QPoint(decorations.left(), decorations.top());
    }
    pDlg->move(frameTopLeft + offset);
}

void CQuilvane2Dlg::PositionDialogAt(QWidget* pDlg, const RECT& rcAnchor, bool bClearOfWindows)
{
    if (!pDlg)
        return;
    const QRect work = WorkAreaOf(m_pWnd ? *m_pWnd : *pDlg);
    const QSize size = DialogFrameSize(pDlg);
    int x = rcAnchor.right - size.width() / 2;
    if (x + size.width() > work.right() + 1)
        x = rcAnchor.right - size.width();
    int y = rcAnchor.bottom;
    if (y + size.height() > work.bottom() + 1)
        y = rcAnchor.top - size.height();
    const QRect at(QPoint(std::max(x, work.left()), std::max(y, work.top())), size);
    // The object's place lies on the main window, and a dialog there hides the panel it edits and the kit.
    if (bClearOfWindows && CoversMainWindowOrKit(pDlg, at)) {
        DockDialogBeside(pDlg);
        return;
    }
    MoveFrameTo(pDlg, at.topLeft());
    pDlg->raise();
}

bool CQuilvane2Dlg::CoversMainWindowOrKit(const QWidget* pDlg, const QRect& frame) const
{
    const auto covers = [&](const QWidget* window) {
        return window && window != pDlg && window->isVisible() && WindowFrame(*window).intersects(frame);
    };
    return covers(m_pWnd.get()) || covers(m_pButtonKit);
}

// Below the left half of the tab strip's top 20 panel dialog units, the strip's rectangle taken from the
// window's client origin.
void CQuilvane2Dlg::PositionViewerDialog(QWidget* pDlg)
{
    if (!m_pWnd)
        return;
    const QPoint origin = m_pWnd->mapToGlobal(QPoint(0, 0));
    const RECT anchor{origin.x(), origin.y(), origin.x() + m_pWnd->Tabs()->width() / 2,
                      origin.y() + MulDiv(2000, g_nPanelScaleY, 80000)};
    PositionDialogAt(pDlg, anchor);
}

CScreenDialogMetrics::CScreenDialogMetrics(std::function<QSize()> workArea) : m_workArea(std::move(workArea)) {}

// The main window as LayOut makes it around the panel template, with a menu bar of one line; the button kit at
// its dialog units; each in a window manager's frame.
QSize CScreenDialogMetrics::TemplateSize(UINT templateId, int pointSize)
{
    // The windows are measured before the window manager has framed any: room for the widest frames of the
    // common ones (a 29-pixel title bar and 5-pixel borders).
    constexpr QSize kFrame(2 * 6, 30 + 6);
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    const QFontMetrics metrics(font);
    const QStyle* style = QApplication::style();
    if (templateId == IDD_BUTTON_KIT)
        return DialogUnitsToPixels(kKitDialogUnits, font) + kFrame;
    const QSize strip = TabStripSize(style, metrics, DialogUnitsToPixels(kPanelTemplateSize, font));
    const int menuBar = metrics.height() + 2 * (style->pixelMetric(QStyle::PM_MenuBarVMargin) +
                                                style->pixelMetric(QStyle::PM_MenuBarPanelWidth));
    return WindowAroundStrip(strip, font) + QSize(0, menuBar) + kFrame;
}

QSize CScreenDialogMetrics::WorkArea()
{
    if (m_workArea)
        return m_workArea();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}
