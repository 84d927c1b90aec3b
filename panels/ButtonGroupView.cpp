/*
 * Draws one button group on its panel and turns mouse input into moves, resizes, menus and clicks.
 * Drag input on a nested group climbs through ParentGroupView to the outermost one, where Press
 * starts m_drag, MouseMove writes each new rectangle to model and window, and EndDrag finishes.
 * The model's methods at the end create the windows and pass refreshes down to the children. The
 * window holds a plain reference to its group, so the group's destructor calls ModelGone before
 * handing the window over for deletion, and the menu's closing handler tests that flag before
 * touching the group.
 */
#include "panels/ButtonGroupView.h"

#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/GroupLayout.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButtonView.h"
#include "platform/MessageLayer.h"
#include "platform/MulDiv.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int kGroupControlId = 137;
// Passed to GuidanceEvent with a stage: a menu sends 0 when it is built and 3 when it hides; a
// drag sends 0 for a move or 1 for a resize, then 2 at its end.
constexpr int kGuidanceMenu = 3;
constexpr int kGuidanceDrag = 9;
// The smallest free group a resize leaves, in panel units.
constexpr int kMinGroupWidthUnits = 2120;
constexpr int kMinGroupHeightUnits = 1816;
// A press this close to the right or bottom edge resizes.
constexpr int kSizingEdge = 7;
constexpr int kEdgeDeadZone = 2;

// Bits of the click code that ClickAt builds, so Ctrl and Shift together give 1 | 2 = 3 before
// CLICKCODE_PREV is added.
constexpr WORD kClickCtrl = 1;
constexpr WORD kClickShift = 2;

// Converts the minimum to pixels at the current panel scale. The two axes have different divisors:
// with both scales at 10000 the width is 2120 * 10000 / 40000 = 530 and the height 1816 * 10000 /
// 80000 = 227.
QSize MinimumGroupSize()
{
    return {MulDiv(kMinGroupWidthUnits, g_nPanelScaleX, 40000), MulDiv(kMinGroupHeightUnits, g_nPanelScaleY, 80000)};
}

// Shift rules the drag out, so a Ctrl+Shift press starts nothing and its release still reaches
// ClickAt with both key bits.
bool IsLearnDrag(Qt::KeyboardModifiers modifiers)
{
    return ButtonHost().IsLearnMode() && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier);
}

// A group without a device counts as not moving, so callers need no null check.
bool IsMovingAll(CButtonGroup& group)
{
    CIRDevice* device = group.GetDevice();
    return device && device->m_bMovingAll;
}

// A state group window's own messages: the trackers' steps.
class CStateGroupMessages : public CMessageTarget
{
public:
    explicit CStateGroupMessages(CButtonGroupView& view) : CMessageTarget(&view), m_view(view) {}
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override
    {
        auto* group = dynamic_cast<CStateGroup*>(&m_view.Group());
        // The result tells whether a step was made: 0 for other messages, for a group that is no
        // state group and once the model is gone, 1 after a step.
        if (!group || m_view.IsModelGone() || (message != UM_TRACK_NEXT_STATE && message != UM_TRACK_PREV_STATE))
            return 0;
        group->Step(message == UM_TRACK_NEXT_STATE, 1);
        return 1;
    }

private:
    CButtonGroupView& m_view;
};
} // namespace

CButtonGroupView::CButtonGroupView(CButtonGroup& group, QWidget* parent) : QWidget(parent), m_group(group)
{
    setObjectName(QString::number(kGroupControlId));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves would arrive only while a button is held, and UpdateCursor could not
    // follow a hovering pointer.
    setMouseTracking(true);
    // The test looks at the group's dynamic type, so the view must be made after the group is
    // fully constructed; during a base constructor a state group would not be recognised.
    if (IsStateGroup())
        new CStateGroupMessages(*this);
}

CButtonGroupView* CButtonGroupView::ParentGroupView() const
{
    return dynamic_cast<CButtonGroupView*>(parentWidget());
}

void CButtonGroupView::Refresh()
{
    const QRect place = QRectOf(m_group.m_rcWindow);
    if (geometry() != place)
        setGeometry(place);
    // Restacking on each refresh keeps the order right after buttons are bound or unbound.
    if (m_group.GetButtonCount() > 0)
        raise();
    else
        lower();
    UpdateShape();
    // The panel repaints too, because a move or a new mask can uncover parts of it that this
    // window covered before.
    if (parentWidget())
        parentWidget()->update();
    update();
}

QRect CButtonGroupView::LabelRect() const
{
    const QString& label = m_group.m_strLabel;
    const QSize text = label.isEmpty() ? QSize() : QFontMetrics(font()).size(Qt::TextSingleLine, label);
    return QRectOf(LayOutGroupLabel(size(), text).label);
}

// The window is the frame and the label, so the panel shows through above the frame beside the label.
void CButtonGroupView::UpdateShape()
{
    const GroupLabelLayout layout = LayOutGroupLabel(
        size(),
        m_group.m_strLabel.isEmpty() ? QSize() : QFontMetrics(font()).size(Qt::TextSingleLine, m_group.m_strLabel));
    QRegion shape(QRectOf(layout.frame));
    // Result 2 is also what paintEvent tests before drawing the label. The two tests must agree,
    // or the text would be cut off or the mask would keep an area that nothing paints.
    if (layout.result == 2)
        shape += QRectOf(layout.label).translated(1, 1);
    setMask(shape);
}

void CButtonGroupView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString& label = m_group.m_strLabel;
    const GroupLabelLayout layout =
        LayOutGroupLabel(size(), label.isEmpty() ? QSize() : QFontMetrics(font()).size(Qt::TextSingleLine, label));
    const QRect frame = QRectOf(layout.frame);
    const QRect labelRect = QRectOf(layout.label);
    COLORREF fill = 0;
    // A result of 0 or less from GetColor means there is no colour to use, and the palette's
    // window colour stands in; the text colour below works the same way.
    const QColor background = m_group.GetColor(CLRSEL_FILL, &fill) > 0 ? ColorOf(fill) : palette().window().color();
    painter.fillRect(frame, background);
    COLORREF text = 0;
    const QColor ink = m_group.GetColor(CLRSEL_TEXT, &text) > 0 ? ColorOf(text) : palette().windowText().color();
    painter.setPen(ink);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height. A
    // frame 100 pixels wide is therefore drawn as 99, which keeps the right and bottom lines
    // inside the mask.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (layout.result == 2) {
        // Filled after the frame line is drawn, so that the line does not run through the text
        // where the two overlap.
        painter.fillRect(labelRect, background);
        painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    if (m_group.m_bHighlight) {
        painter.setPen(QPen(ink, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

// Tests the right and bottom edges separately and combines them as bits. In a group of 100 by 60,
// (95, 20) gives DRAG_RIGHT since 95 + 7 > 100, and (95, 55) gives both edges. (99, 20) stays a
// move because 99 + 2 is not below 100: the outermost two pixels on either side switch off sizing
// altogether.
int CButtonGroupView::DragModeAt(QPoint point) const
{
    int mode = DRAG_MOVE;
    if (point.x() + kEdgeDeadZone < width() && point.y() + kEdgeDeadZone < height()) {
        if (point.x() + kSizingEdge > width())
            mode |= DRAG_RIGHT;
        if (point.y() + kSizingEdge > height())
            mode |= DRAG_BOTTOM;
    }
    // A free group's size follows its children, set when they were bound.
    if (mode != DRAG_MOVE && m_group.GetButtonCount() > 0 && m_group.GetTemplateId() == 0)
        mode = GROUP_NO_SIZING;
    return mode;
}

void CButtonGroupView::UpdateCursor(Qt::KeyboardModifiers modifiers, QPoint point)
{
    if (!IsLearnDrag(modifiers)) {
        // A state group's area steps the states with a click, unless a dialog waits for the group itself.
        if (IsStateGroup() && !ButtonHost().IsClickSinkWaiting())
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return;
    }
    setCursor(LearnCursorAt(point));
}

// The enclosing group is what moves, so it answers.
Qt::CursorShape CButtonGroupView::LearnCursorAt(QPoint point) const
{
    // The point is translated at each level, because DragModeAt compares it with the size of the
    // group that finally answers.
    if (CButtonGroupView* parentGroup = ParentGroupView())
        return parentGroup->LearnCursorAt(mapTo(parentGroup, point));
    return CursorFor(point);
}

Qt::CursorShape CButtonGroupView::CursorFor(QPoint point) const
{
    switch (DragModeAt(point)) {
    case DRAG_MOVE:
        return Qt::SizeAllCursor;
    case DRAG_RIGHT:
        return Qt::SizeHorCursor;
    case DRAG_BOTTOM:
        return Qt::SizeVerCursor;
    case DRAG_RIGHT | DRAG_BOTTOM:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::ForbiddenCursor;
    }
}

void CButtonGroupView::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, since Qt would otherwise pass the press on to the parent widget,
    // which may be another group.
    event->accept();
    if (event->button() == Qt::LeftButton)
        Press(event->modifiers(), event->buttons(), event->position().toPoint(), event->globalPosition().toPoint(),
              true);
    else if (event->button() == Qt::RightButton && !IsStateGroup() && GroupMenuOpens())
        OpenContextMenu(event->globalPosition().toPoint());
}

void CButtonGroupView::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse requests are left alone because the press and release handlers already open the menu
    // for the right button; answering here as well would open it twice.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    if (GroupMenuOpens())
        OpenContextMenu(event->globalPos());
}

bool CButtonGroupView::IsStateGroup() const
{
    return dynamic_cast<CStateGroup*>(&m_group) != nullptr;
}

// Presses handed on by the buttons inside and by the panel's move of all items always move the group.
void CButtonGroupView::LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                                   QPoint globalPos)
{
    Press(modifiers, buttons, point, globalPos, false);
}

// Starts a drag or opens the size menu, always on the outermost group. bOwnArea is true only for
// presses on a group's own window; otherwise the edges are not looked at and the press means a
// move. While the device moves all its items, the edges are ignored as well.
void CButtonGroupView::Press(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point, QPoint globalPos,
                             bool bOwnArea)
{
    if (!IsLearnDrag(modifiers))
        return;
    if (CButtonGroupView* parentGroup = ParentGroupView()) {
        parentGroup->Press(modifiers, buttons, mapTo(parentGroup, point), globalPos, bOwnArea);
        return;
    }
    const bool bMovingAll = IsMovingAll(m_group);
    const int mode = bOwnArea && !bMovingAll ? DragModeAt(point) : DRAG_MOVE;
    if (mode == GROUP_NO_SIZING)
        return;
    // A kit group changes size by its template; while a dialog waits for a click it is resized freely.
    if (mode != DRAG_MOVE && m_group.GetTemplateId() != 0 && !ButtonHost().IsClickSinkWaiting()) {
        OpenSizeMenu(globalPos);
        return;
    }
    const QSize panel = parentWidget() ? parentWidget()->size() : QSize();
    // The panel's size goes along for the drag, and a move passes an empty minimum because its
    // size does not change.
    m_drag.Start(m_group.m_rcWindow, globalPos, mode, panel, mode == DRAG_MOVE ? QSize() : MinimumGroupSize());
    if (mode == DRAG_MOVE) {
        // No position is shown while everything moves, as many groups would be writing to the same
        // status at once.
        if (!bMovingAll)
            m_group.ShowGeometryStatus(1);
    } else {
        // The mask was cut for the old size and would clip a growing frame. It stays off until
        // EndDrag calls UpdateShape.
        clearMask();
        m_group.ShowGeometryStatus(0);
    }
    PanelHost().GuidanceEvent(kGuidanceDrag, mode == DRAG_MOVE ? 0 : 1);
    if (parentWidget())
        parentWidget()->update();
}

void CButtonGroupView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint globalPos = event->globalPosition().toPoint();
    // Only the outermost group's m_drag is ever started, so that is the one to ask, even when the
    // pointer is over a nested group.
    CButtonGroupView* top = this;
    while (CButtonGroupView* parentGroup = top->ParentGroupView())
        top = parentGroup;
    if (!top->IsDragging()) {
        UpdateCursor(event->modifiers(), event->position().toPoint());
        return;
    }
    top->MouseMove(event->modifiers(), event->buttons(), globalPos);
}

void CButtonGroupView::MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos)
{
    if (CButtonGroupView* parentGroup = ParentGroupView()) {
        parentGroup->MouseMove(modifiers, buttons, globalPos);
        return;
    }
    if (!m_drag.IsActive())
        return;
    // A move whose keys or buttons no longer fit a drag ends it here, without waiting for a
    // release event.
    if (!IsDragFlags(modifiers, buttons)) {
        EndDrag();
        return;
    }
    // The model's rectangle is set first and the window follows it, so the status shown below
    // already reads the new place.
    m_group.m_rcWindow = m_drag.Follow(globalPos, modifiers & Qt::AltModifier);
    setGeometry(QRectOf(m_group.m_rcWindow));
    const bool bMove = m_drag.Edges() == DRAG_MOVE;
    if (!(bMove && IsMovingAll(m_group)))
        m_group.ShowGeometryStatus(bMove ? 1 : 0);
    m_group.m_bForceLayoutSync = 1;
}

void CButtonGroupView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A state group opens its own menu on the release.
    if (event->button() == Qt::RightButton && IsStateGroup() && GroupMenuOpens())
        OpenContextMenu(event->globalPosition().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    CButtonGroupView* top = this;
    while (CButtonGroupView* parentGroup = top->ParentGroupView())
        top = parentGroup;
    // A release that ends a drag returns here and never counts as a click.
    if (top->IsDragging()) {
        top->EndDrag();
        return;
    }
    ClickAt(event->modifiers(), event->position().toPoint());
}

void CButtonGroupView::LButtonUp(QPoint point)
{
    if (CButtonGroupView* parentGroup = ParentGroupView()) {
        parentGroup->LButtonUp(mapTo(parentGroup, point));
        return;
    }
    if (m_drag.IsActive())
        EndDrag();
}

// A click on the group's own area runs nothing: it offers the group, with the keys and the half of the group
// that was hit, to a waiting dialog or the open property sheet.
void CButtonGroupView::ClickAt(Qt::KeyboardModifiers modifiers, QPoint point)
{
    WORD code = 0;
    if (modifiers & Qt::ControlModifier)
        code |= kClickCtrl;
    if (modifiers & Qt::ShiftModifier)
        code |= kClickShift;
    // The longer side is split, and a square counts as tall. In a group of 100 by 60 a click at x
    // = 30 is in the first half (60 < 100) and adds CLICKCODE_PREV; one at x = 50 is not (100 <
    // 100 fails).
    const bool bFirstHalf = height() >= width() ? 2 * point.y() < height() : 2 * point.x() < width();
    if (bFirstHalf)
        code |= CLICKCODE_PREV;
    m_group.Click(CLICK_NOEXEC, code, 0);
}

void CButtonGroupView::EndDrag()
{
    m_drag.End();
    // Reads the rectangle back from the window, so the model ends with the place the window really
    // has, including any limit Qt applied.
    m_group.m_rcWindow = RectOf(geometry());
    UpdateShape();
    PanelHost().GuidanceEvent(kGuidanceDrag, 2);
}

QMenu* CButtonGroupView::NewMenu(QPointer<QMenu>& slot, QMenu* menu)
{
    // Each slot holds one menu at a time; the QPointer makes this a harmless delete of null once
    // the earlier menu is gone.
    delete slot;
    slot = menu ? menu : new QMenu(this);
    // The former state is kept and put back on closing, so a group that was already highlighted
    // stays so.
    const BOOL wasHighlighted = m_group.SetHighlight(1);
    menu = slot;
    ConnectMenuHelp(menu);
    QObject::connect(menu, &QMenu::aboutToHide, this, [this, menu, wasHighlighted] {
        if (!m_bModelGone)
            m_group.SetHighlight(wasHighlighted);
        // Deletion must wait: Qt emits aboutToHide from inside the menu's own code, and the chosen
        // action's triggered signal comes after it.
        menu->deleteLater();
    });
    return menu;
}

void CButtonGroupView::OpenSizeMenu(QPoint globalPos)
{
    QMenu* menu = NewMenu(m_pSizeMenu);
    static const char* const names[] = {"Small", "Medium", "Large", "X Large"};
    // The command ids are not consecutive, hence the table; the model gets the index instead, so
    // "Large" has id 245 but sets size 2.
    static const UINT ids[] = {243, 244, 245, 250};
    for (int size = 0; size < 4; ++size) {
        QAction* action = menu->addAction(QString::fromLatin1(names[size]));
        action->setData(ids[size]);
        action->setCheckable(true);
        action->setChecked(size == m_group.m_nTemplateSize);
        QObject::connect(action, &QAction::triggered, this, [this, size] {
            m_group.SetTemplateSize(size);
            m_group.RefreshView(0);
        });
    }
    menu->popup(globalPos);
}

QMenu* CButtonGroupView::OpenContextMenu(QPoint globalPos, bool bShow)
{
    CPanelHost& panels = PanelHost();
    panels.GuidanceEvent(kGuidanceMenu, 0);
    auto* stateGroup = dynamic_cast<CStateGroup*>(&m_group);
    QMenu* menu = NewMenu(m_pMenu, stateGroup ? BuildStateGroupMenu(*stateGroup, this) : nullptr);
    QObject::connect(menu, &QMenu::aboutToHide, this, [] { PanelHost().GuidanceEvent(kGuidanceMenu, 3); });
    // A state group's menu arrives complete from BuildStateGroupMenu, so none of the items below
    // are added to it.
    if (stateGroup) {
        if (bShow)
            menu->popup(globalPos);
        return menu;
    }
    CButtonGroup& group = m_group;
    const bool bTop = !group.GetParentGroup();
    const int count = group.GetButtonCount();
    // Each item carries its command id as data and hands its work to RunAfterMenu instead of
    // running it directly. The enabled state is fixed while the menu is built.
    auto add = [menu, &group](const char* text, UINT id, bool bEnabled, std::function<void()> run) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(id);
        action->setEnabled(bEnabled);
        QObject::connect(action, &QAction::triggered, menu, [&group, run] { RunAfterMenu(group, run); });
        return action;
    };
    // A command that deletes or replaces the group is the last thing its handler does.
    add("ButtonGroup Appearance...", ID_EDIT_APPEARANCE, true, [&group] { group.RunAppearance(); });
    add("ButtonGroup Properties...", ID_GROUP_PROPERTIES, true,
        [&group] { ButtonHost().PostCommand(ID_GROUP_PROPERTIES, &group); });
    menu->addSeparator();
    add("Copy ButtonGroup Properties", ID_COPY_GROUP, true, [&group] { PanelHost().SetCopiedButton(&group); });
    // The cast gives null when nothing or something other than a group was copied, which disables
    // pasting; so does a copy of this same group.
    auto* copied = dynamic_cast<CButtonGroup*>(panels.GetCopiedButton());
    add("Paste ButtonGroup Properties", ID_PASTE_GROUP, copied && copied != &group,
        [&group] { group.PasteProperties(); });
    menu->addSeparator();
    // Binding and unbinding exclude each other through the count, and a nested group offers
    // neither.
    add("Bind ButtonGroup Buttons", ID_BIND_BUTTONS, bTop && count == 0, [&group] { group.BindButtons(); });
    add("Unbind ButtonGroup Buttons", ID_UNBIND_BUTTONS, bTop && count > 0, [&group] { group.UnbindButtons(); });
    add("Send ButtonGroup to Back", ID_GROUP_TO_BACK, bTop, [&group] { group.SendToBack(); });
    // Conversion needs a top-level group with at least two items, none of them a group. Three
    // buttons qualify; with a group as the third item the loop clears the flag at i = 2.
    bool bConvertible = bTop && count >= 2;
    for (int i = 0; bConvertible && i < count; ++i)
        bConvertible = !dynamic_cast<CButtonGroup*>(group.GetItemAt(i));
    add("Convert to StateGroup", ID_CONVERT_TO_STATEGROUP, bConvertible, [&group] { ConvertToStateGroup(group); });
    menu->addSeparator();
    add("Delete ButtonGroup", ID_DELETE_GROUP, true, [&group] { group.RequestDelete(1, &group); });
    if (bShow)
        menu->popup(globalPos);
    return menu;
}
CButtonGroupView* CButtonGroup::GetView() const
{
    return m_pView;
}

CButtonGroup::~CButtonGroup()
{
    // Must come before the deferred deletion, because the window lives on for a while and an open
    // menu may still close in that time.
    if (m_pView)
        m_pView->ModelGone();
    DeleteViewLater(m_pView);
}

void CButtonGroup::CreateView()
{
    if (!RemakeView(m_pView, *this, m_pParentView))
        return;
    m_pView->setToolTip(m_strTipText);
    // The children's windows are made before this one is shown, so they appear together with it.
    // Counting down creates item 0 last, and Qt stacks a newer sibling on top.
    for (int i = m_pChildren.GetCount() - 1; i >= 0; --i)
        m_pChildren.ClickableAt(i)->CreateView();
    m_pView->show();
    RefreshView(0);
}

void CButtonGroup::RefreshView(BOOL bRelayout)
{
    // Done before the window test, so the label state is kept up even for a group that has no
    // window.
    SetLabelShown(!m_strLabel.isEmpty());
    if (!m_pView)
        return;
    m_pView->Refresh();
    for (int i = m_pChildren.GetCount() - 1; i >= 0; --i)
        m_pChildren.ClickableAt(i)->RefreshView(bRelayout);
}

// Returns the previous state, which NewMenu needs to restore the highlight when its menu closes.
BOOL CButtonGroup::SetHighlight(BOOL bHighlight)
{
    const BOOL previous = std::exchange(m_bHighlight, bHighlight);
    if (m_pView)
        m_pView->update();
    return previous;
}
