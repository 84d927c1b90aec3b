/*
 * Shows a user button as a Qt widget and turns mouse input into clicks, drags, tips and a context
 * menu. The view holds no settings of its own: it reads rectangle, style, label and colours from
 * its CUserButton. Refresh moves the widget onto the button's rectangle and rebuilds the cached
 * pictures, from which paintEvent draws. A left press with Ctrl in Learn Mode starts a drag, or
 * passes it to the enclosing group's window; other left presses go to the button. The button's
 * methods at the end create, refresh and delete the view, and need the parent set first.
 */
#include "panels/UserButtonView.h"

#include "drivers/ConstantTables.h"

#include "panels/ButtonCommands.h"
#include "panels/ButtonFonts.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/LabelMeasures.h"
#include "panels/PanelHost.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/TipText.h"
#include "panels/UserButton.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

namespace
{
constexpr int kButtonControlId = 136;
constexpr int kResizeEdgePixels = 8;
// Must equal the format MeasureLabel returns for a label broken at words, since paintEvent
// compares the two.
constexpr UINT kFormatWordBreak = 0x11;
// The second argument of this event is 0 for a move, 1 for sizing and 2 at the end of the drag.
constexpr int kGuidanceDrag = 9;
constexpr int kGuidanceMenu = 3;
constexpr QSize kUnreadableIconSize(32, 32);

// Mouse flags of a press as the click code takes them: Shift 4, Ctrl 8, the middle button 0x10.
WORD PressCode(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    WORD code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 4;
    if (modifiers & Qt::ControlModifier)
        code |= 8;
    if (buttons & Qt::MiddleButton)
        code |= 0x10;
    return code;
}

// Raising searches the siblings from the bottom; a window made last on a panel of thousands is on top already.
void RaiseOverSiblings(QWidget& view)
{
    const QWidget* parent = view.parentWidget();
    const bool bOnTop = parent && parent->children().constLast() == &view;
    // A view without a native window under a parent that has one still goes through raise(), even
    // when it is last in the list.
    if (bOnTop && (view.testAttribute(Qt::WA_WState_Created) || !parent->testAttribute(Qt::WA_WState_Created)))
        return;
    view.raise();
}
} // namespace

// A bitmap button's picture: its label must name one of the program's own pictures; a label is never taken
// as a path.
QImage LabelBitmap(const QString& label, QSize size)
{
    // The smaller of the two counts keeps the loop inside the table.
    const int count = std::min(g_nResIconCount, int(g_pResIconMap.size()));
    for (int i = 0; i < count; ++i) {
        // An empty size, as on a button of two pixels or less, gives no picture. The icon may come
        // back smaller than asked for to keep its proportions, so it is stretched to the full size
        // afterwards.
        if (g_pResIconMap[i].szName == label && !size.isEmpty())
            return QIcon(QStringLiteral(":/icons/%1.svg").arg(label))
                .pixmap(size)
                .toImage()
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

// Each pixel takes the colour's bits, its alpha kept.
QImage Tinted(const QImage& icon, COLORREF color)
{
    // The loop below reads pixels as 32-bit QRgb values, so the image must have this format.
    QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    // qRgb sets a full alpha; the mask removes it, or the OR would make transparent pixels opaque.
    // COLORREF 0x000000FF, red, becomes 0x00FF0000: black pixels turn red and white ones stay
    // white.
    const QRgb bits = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF) & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= bits;
    }
    return image;
}

// COLORREF has red in its lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
QColor ColorOf(COLORREF color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The widget in which the holder's buttons live. A null holder or another kind of object gives
// null.
QWidget* ViewWindowOf(CObject* holder)
{
    if (auto* device = dynamic_cast<CIRDevice*>(holder))
        return device->GetPanel();
    if (auto* group = dynamic_cast<CButtonGroup*>(holder))
        return group->GetView();
    return nullptr;
}

// Only the corner is mapped and the size is kept. Without a window for the holder, the rectangle
// counts as one of the main window.
RECT ScreenRectOf(CObject* holder, const RECT& rect)
{
    const QWidget* window = ViewWindowOf(holder);
    if (!window)
        return ButtonHost().MainWindowToScreen(rect);
    return RectOf(QRect(window->mapToGlobal(QPoint(rect.left, rect.top)), QRectOf(rect).size()));
}

// The view may be in the middle of one of its own events, so it disappears at once but is
// destroyed from the event loop. Null is accepted.
void DeleteViewLater(QWidget* view)
{
    if (view) {
        view->hide();
        view->deleteLater();
    }
}

QWidget* ItemWindowOf(CObject* item)
{
    if (auto* button = dynamic_cast<CUserButton*>(item))
        return button->GetView();
    if (auto* group = dynamic_cast<CButtonGroup*>(item))
        return group->GetView();
    return nullptr;
}

CUserButtonView::CUserButtonView(CUserButton& button, QWidget* parent) : QWidget(parent), m_button(button)
{
    setObjectName(QString::number(kButtonControlId));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt reports moves only while a mouse button is down, and neither the cursor
    // nor the hot state would follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

bool CUserButtonView::IsStateButton() const
{
    return dynamic_cast<CStateButton*>(&m_button) != nullptr;
}

// The parent widget counts as a group window only if the button's parent object is a group. On a
// device's panel this is null and the button is dragged by itself.
QWidget* CUserButtonView::GroupWindow() const
{
    return dynamic_cast<CButtonGroup*>(m_button.GetParentView()) ? parentWidget() : nullptr;
}

// Must run after a change of rectangle, style, label, icon or colour, as the tinted icon and the
// bitmap are made here and kept until the next call.
void CUserButtonView::Refresh()
{
    const QRect place = QRectOf(m_button.m_rcWindow);
    if (geometry() != place)
        setGeometry(place);
    if (isVisible())
        TakeLabelFont();
    RaiseOverSiblings(*this);
    m_tintedIcon = QImage();
    m_bitmap = QImage();
    // BS_ICON wins when both styles are set; the label serves as a picture name only with
    // BS_BITMAP alone.
    if ((m_button.m_dwStyle & (BS_ICON | BS_BITMAP)) == BS_BITMAP)
        m_bitmap = LabelBitmap(m_button.m_strLabel, size() - QSize(2, 2));
    COLORREF text = 0;
    if (m_button.GetColor(CLRSEL_TEXT, &text) > 0 && (m_button.m_dwStyle & BS_ICON)) {
        const QImage icon = PanelHost().GetIconImage(m_button.m_nIcon, m_button.m_nIconSizeUsed);
        if (!icon.isNull())
            m_tintedIcon = Tinted(icon, text);
    }
    update();
}

// A window not on the screen yet takes its font when it shows: a panel of thousands of buttons, made before the
// main window shows, measures no label before then.
void CUserButtonView::showEvent(QShowEvent* event)
{
    TakeLabelFont();
    QWidget::showEvent(event);
}

// The window's rectangle is the button's, never its font's: a new font only repaints it, rather than asking the
// panel to lay out again for each of its buttons as they show.
void CUserButtonView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        update();
        return;
    }
    QWidget::changeEvent(event);
}

void CUserButtonView::TakeLabelFont()
{
    // FontUsed does the measuring if it was put off. Without loaded fonts, or with an index out of
    // range, the widget keeps its font.
    const int font = m_button.FontUsed();
    if (g_pButtonFonts && font >= 0 && font < g_pButtonFonts->size())
        setFont(g_pButtonFonts->at(font));
}

// Gives the bitmap for a button without an icon, null if there is none. A text colour of 0 adds no
// bits to a pixel, so black uses the plain icon.
QImage CUserButtonView::DrawnIcon() const
{
    if (!(m_button.m_dwStyle & BS_ICON))
        return m_bitmap;
    COLORREF text = 0;
    if (m_button.GetColor(CLRSEL_TEXT, &text) > 0 && text != 0 && !m_tintedIcon.isNull())
        return m_tintedIcon;
    return PanelHost().GetIconImage(m_button.m_nIcon, m_button.m_nIconSizeUsed);
}

void CUserButtonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto* state = dynamic_cast<CStateButton*>(&m_button);
    // A state button looks pressed while its state is the current one, not just while the mouse
    // holds it down.
    const bool pressed = m_bDown || (state && state->IsCurrentState());

    QStyleOptionButton frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.state |= pressed ? (QStyle::State_Sunken | QStyle::State_On) : QStyle::State_Raised;
    if (m_bHot)
        frame.state |= QStyle::State_MouseOver;
    // The style draws the bevel only; fill, icon and label follow by hand on top of it.
    style()->drawControl(QStyle::CE_PushButtonBevel, &frame, &painter, this);

    const QRect content = QRectOf(m_button.GetContentRect());
    COLORREF fill = 0;
    // A pressed button gets no fill colour, so that the sunken bevel stays visible.
    if (!pressed && m_button.GetColor(CLRSEL_FILL, &fill) > 0)
        painter.fillRect(content, ColorOf(fill));

    QRect textRect = content.adjusted(0, 1, 0, 0);
    const QImage icon = DrawnIcon();
    if (!icon.isNull()) {
        const QSize size = icon.size().isEmpty() ? kUnreadableIconSize : icon.size();
        // Centred by default; an icon larger than the button starts at the edge instead of a
        // negative position.
        QPoint at(std::max(0, (width() - size.width()) / 2), std::max(0, (height() - size.height()) / 2));
        const int alignment = m_button.GetImageAlignment();
        // Alignment 2 puts the icon above the text, 0 to its left. On a 100 by 60 button a 24
        // pixel icon goes to y 4, the content's top, and the text starts at 28. If the icon would
        // fill the content, it stays centred and the text keeps the whole area.
        if (alignment == 2 && size.height() < content.height()) {
            at.setY(content.top());
            textRect.setTop(content.top() + size.height());
        } else if (alignment == 0 && size.width() < content.width()) {
            at.setX(content.left());
            textRect.setLeft(content.left() + size.width());
        }
        painter.drawImage(QRect(at, size), icon);
    }

    // A label far longer than the button draws as its visible part would, at the cost of that part.
    const QString text =
        VisibleLabelPart(m_button.GetWindowText(), QFontMetrics(font()), textRect.width(), textRect.height());
    if (!text.isEmpty()) {
        COLORREF color = 0;
        painter.setPen(m_button.GetColor(CLRSEL_TEXT, &color) > 0 ? ColorOf(color) : palette().buttonText().color());
        painter.setFont(font());
        QSize measured;
        // Wrapped text is drawn from the top, so it is centred by moving that top: a block 30 high
        // in 40 pixels moves down by 5 + 1. A block that is too high starts at the top and may run
        // over the edge.
        if (CUserButton::MeasureLabel(font(), text, textRect.width(), measured) == kFormatWordBreak) {
            if (measured.height() < textRect.height())
                textRect.setTop(textRect.top() + (textRect.height() - measured.height()) / 2 + 1);
            painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, text);
        } else {
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
        }
    }

    // A current state of a group that is not its cluster's active member shows inverted.
    auto* group = state ? dynamic_cast<CStateGroup*>(m_button.GetParentView()) : nullptr;
    if (group && state->IsCurrentState() && group->m_bClusterPending) {
        // XOR with white inverts what is already painted. The normal mode must come back
        // afterwards, or the highlight frame below would be drawn inverted too.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(rect().adjusted(3, 3, -3, -3), Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    if (m_button.m_bHighlight) {
        painter.setPen(QPen(palette().buttonText().color(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence 2 and 3
        // on the far sides against 1 and 2 on the near ones.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

// A point in the last 8 pixels of the width or height takes that edge, in the corner both. On a
// button 80 wide the right edge begins at x 72.
int CUserButtonView::EdgesAt(QPoint point) const
{
    int edges = DRAG_MOVE;
    if (point.x() >= width() - kResizeEdgePixels)
        edges |= DRAG_RIGHT;
    if (point.y() >= height() - kResizeEdgePixels)
        edges |= DRAG_BOTTOM;
    return edges;
}

void CUserButtonView::UpdateCursor(Qt::KeyboardModifiers modifiers, QPoint point)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    // The same condition as in LButtonDown, so a sizing or moving cursor appears just where a
    // press would start a drag.
    if (!ctrl || (modifiers & Qt::ShiftModifier) || !ButtonHost().IsLearnMode()) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    // The group moves or is sized, so it answers.
    if (auto* group = qobject_cast<CButtonGroupView*>(GroupWindow())) {
        setCursor(group->LearnCursorAt(mapTo(group, point)));
        return;
    }
    // Indexed by the edge flags of EdgesAt, so the order must stay move, right, bottom, both.
    static const Qt::CursorShape shapes[] = {Qt::SizeAllCursor, Qt::SizeHorCursor, Qt::SizeVerCursor,
                                             Qt::SizeFDiagCursor};
    setCursor(shapes[EdgesAt(point)]);
}

void CUserButtonView::mousePressEvent(QMouseEvent* event)
{
    // Accepted for the other mouse buttons too, so that the press does not travel on to the parent
    // widget. The right button acts on its release.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    LButtonDown(event->modifiers(), event->buttons(), event->position().toPoint(), event->globalPosition().toPoint());
}

void CUserButtonView::LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                                  QPoint globalPos)
{
    CIRDevice* device = m_button.GetDevice();
    // While the device moves all its buttons, a press near an edge must not size this one.
    const bool bMovingAll = device && device->m_bMovingAll;
    if (ButtonHost().IsLearnMode() && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
        // Qt sends the moves and the release to the widget that got the press, so the group's
        // window is remembered and MouseMove and LButtonUp pass them on. The press ends here even
        // if that window takes no drags, so it never becomes a click.
        if (QWidget* group = GroupWindow()) {
            if (auto* target = dynamic_cast<IPanelDragTarget*>(group)) {
                m_pDragTarget = group;
                target->LButtonDown(modifiers, buttons, mapTo(group, point), globalPos);
            }
            return;
        }
        StartDrag(globalPos, bMovingAll ? DRAG_MOVE : EdgesAt(point));
        return;
    }
    m_bDown = true;
    update();
    // Pressed before the click, so that a hold send already sees the button held.
    m_button.SetPressed(1);
    // A state button waits for mouseReleaseEvent, which clicks it only if the pointer is still
    // inside.
    if (!IsStateButton())
        m_button.Click(0, PressCode(modifiers, buttons), 0);
}

void CUserButtonView::StartDrag(QPoint globalPos, int edges)
{
    // The parent's size goes to the drag together with the smallest button size; without a parent
    // it is an empty size.
    const QSize panel = parentWidget() ? parentWidget()->size() : QSize();
    m_drag.Start(m_button.m_rcWindow, globalPos, edges, panel, MinimumButtonSize());
    CIRDevice* device = m_button.GetDevice();
    const bool bMovingAll = device && device->m_bMovingAll;
    // Sizing reports with 0, moving with 1. A move of all buttons reports nothing for the single
    // one.
    if (edges != DRAG_MOVE)
        m_button.ShowGeometryStatus(0);
    else if (!bMovingAll)
        m_button.ShowGeometryStatus(1);
    PanelHost().GuidanceEvent(kGuidanceDrag, edges != DRAG_MOVE ? 1 : 0);
}

void CUserButtonView::mouseMoveEvent(QMouseEvent* event)
{
    // With no drag going on, a move just updates the cursor and the hot look, repainting once when
    // the pointer arrives.
    if (!m_drag.IsActive() && !m_pDragTarget) {
        UpdateCursor(event->modifiers(), event->position().toPoint());
        if (!m_bHot) {
            m_bHot = true;
            update();
        }
        return;
    }
    MouseMove(event->modifiers(), event->buttons(), event->globalPosition().toPoint());
}

void CUserButtonView::MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos)
{
    if (m_pDragTarget) {
        if (auto* target = dynamic_cast<IPanelDragTarget*>(m_pDragTarget.data()))
            target->MouseMove(modifiers, buttons, globalPos);
        return;
    }
    if (!m_drag.IsActive())
        return;
    // When keys or mouse buttons no longer fit a drag, it ends at the place reached so far,
    // without waiting for the release.
    if (!IsDragFlags(modifiers, buttons)) {
        EndDrag();
        return;
    }
    // Only the pixel rectangle follows the mouse. Icon and label are fitted in EndDrag, and
    // m_rcLayout is not touched here.
    m_button.m_rcWindow = m_drag.Follow(globalPos, modifiers & Qt::AltModifier);
    setGeometry(QRectOf(m_button.m_rcWindow));
    CIRDevice* device = m_button.GetDevice();
    if (m_drag.Edges() != DRAG_MOVE)
        m_button.ShowGeometryStatus(0);
    else if (!(device && device->m_bMovingAll))
        m_button.ShowGeometryStatus(1);
    m_button.m_bForceLayoutSync = 1;
}

void CUserButtonView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton)
        ShowContextMenu(event->globalPosition().toPoint(), event->modifiers());
    if (event->button() != Qt::LeftButton)
        return;
    // Read before LButtonUp, which clears both; otherwise the end of a drag would count as a click
    // on a state button.
    const bool bWasDragging = m_drag.IsActive() || m_pDragTarget;
    LButtonUp(event->position().toPoint());
    // A state button takes its state on the release inside it.
    if (!bWasDragging && IsStateButton() && rect().contains(event->position().toPoint())) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // State buttons take other flags than PressCode gives: Ctrl is 1 and Shift is 2, so both
        // together make 3.
        const WORD code = WORD(((modifiers & Qt::ControlModifier) ? 1 : 0) | ((modifiers & Qt::ShiftModifier) ? 2 : 0));
        m_button.Click(0, code, 0);
    }
}

void CUserButtonView::contextMenuEvent(QContextMenuEvent* event)
{
    // The release of the right button already opens the menu, so only the keyboard's request is
    // served here.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    ShowContextMenu(event->globalPos(), Qt::NoModifier);
}

void CUserButtonView::ShowContextMenu(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    // One menu at a time, and none during a drag.
    if (m_pMenu || !ButtonMenuOpens(m_button, modifiers, m_drag.IsActive() || m_pDragTarget))
        return;
    PanelHost().GuidanceEvent(kGuidanceMenu, 0);
    QMenu* menu = BuildButtonMenu(m_button, this);
    ConnectMenuHelp(menu);
    m_pMenu = menu;
    // The former highlight is kept and put back when the menu hides, so a button that was
    // highlighted before stays so.
    const BOOL highlight = m_button.SetHighlight(1);
    // popup() returns at once, so the closing steps hang on the signal. With the view as context,
    // the connection ends if the view is destroyed first.
    connect(menu, &QMenu::aboutToHide, this, [this, menu, highlight] {
        m_button.SetHighlight(highlight);
        PanelHost().GuidanceEvent(kGuidanceMenu, 4);
        // The chosen action runs after the menu hides.
        menu->deleteLater();
    });
    menu->popup(globalPos);
}

// Ends whichever drag is active, then releases the button. The pressed state is cleared after a
// drag too, although a drag does not set it.
void CUserButtonView::LButtonUp(QPoint point)
{
    if (m_pDragTarget) {
        if (auto* target = dynamic_cast<IPanelDragTarget*>(m_pDragTarget.data()))
            target->LButtonUp(mapTo(m_pDragTarget, point));
        m_pDragTarget = nullptr;
    }
    if (m_drag.IsActive())
        EndDrag();
    m_bDown = false;
    m_button.SetPressed(0);
    update();
}

void CUserButtonView::EndDrag()
{
    // Read before End, as the drag is over after that call.
    const int edges = m_drag.Edges();
    m_drag.End();
    m_button.m_rcWindow = RectOf(geometry());
    // A move leaves the size alone and needs no new fit. After sizing, the fit is forced because
    // icon, label and settings are unchanged and both methods would return early; the icon goes
    // first, as its size limits the text.
    if (edges != DRAG_MOVE) {
        m_button.UpdateIcon(m_button.m_nIcon, m_button.m_nIconSize, 1);
        m_button.UpdateLabelLayout(m_button.m_strLabel, m_button.m_nTextSize, 1);
        m_button.RefreshView(0);
    }
    PanelHost().GuidanceEvent(kGuidanceDrag, 2);
}

// A double click clicks once more, as a press without keys: held like any press.
void CUserButtonView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // Qt delivers the second press of a double click as this event, so without it a quick second
    // click would be lost. No modifiers are passed, so it cannot start a drag, and the empty point
    // is not used.
    if (event->button() != Qt::LeftButton || m_drag.IsActive() || m_pDragTarget)
        return;
    LButtonDown(Qt::NoModifier, Qt::LeftButton, QPoint(), event->globalPosition().toPoint());
}

void CUserButtonView::leaveEvent(QEvent* event)
{
    m_bHot = false;
    update();
    QWidget::leaveEvent(event);
}

// The device's panel gives the tip: a button that shows its label has none.
bool CUserButtonView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        CIRDevice* device = m_button.GetDevice();
        // The device's text takes precedence; the button's own serves when there is no device. An
        // empty tip also hides one still on the screen.
        const QString tip = device ? device->OnToolTipText(&m_button) : m_button.GetTooltipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            ShowWrappedTip(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// Null until CreateView has made a window.
CUserButtonView* CUserButton::GetView() const
{
    return m_pView;
}

CUserButton::~CUserButton()
{
    DeleteViewLater(m_pView);
}

void CUserButton::CreateView()
{
    if (!RemakeView(m_pView, *this, m_pParentView))
        return;
    // Called with the button's own values and no force, this fits nothing anew; for icon -1 it
    // drops BS_ICON and the icon size in use.
    if ((m_dwStyle & (BS_ICON | BS_BITMAP)) == BS_ICON)
        UpdateIcon(m_nIcon, m_nIconSize, 0);
    UpdateLabelLayout(m_strLabel, m_nTextSize, 0);
    m_pView->show();
    RefreshView(0);
}

// With bRelayout the label is fitted again even if nothing about it changed. A button without a
// window is accepted and just skips the repaint.
void CUserButton::RefreshView(BOOL bRelayout)
{
    if (bRelayout)
        UpdateLabelLayout(m_strLabel, m_nTextSize, 1);
    if (m_pView)
        m_pView->Refresh();
}

// Returns the former state so that a caller can restore it, as the context menu does.
BOOL CUserButton::SetHighlight(BOOL bHighlight)
{
    const BOOL previous = std::exchange(m_bHighlight, bHighlight);
    RefreshView(0);
    return previous;
}
