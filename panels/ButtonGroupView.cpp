#include "panels/ButtonGroupView.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButtonView.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int kGroupControlId = 137;
constexpr int kGuidanceDrag = 9;
constexpr int kLabelMargin = 3;

} // namespace

CButtonGroupView::CButtonGroupView(CButtonGroup& group, QWidget* parent) : QWidget(parent), m_group(group)
{
    setObjectName(QString::number(kGroupControlId));
    setFocusPolicy(Qt::NoFocus);
}

void CButtonGroupView::Refresh()
{
    const QRect place = QRectOf(m_group.m_rcWindow);
    if (geometry() != place)
        setGeometry(place);
    if (m_group.GetButtonCount() > 0)
        raise();
    else
        lower();
    update();
}

// The frame runs through the middle of the label, which is centred at the top.
void CButtonGroupView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QString label = m_group.m_strLabel;
    QRect frame = rect();
    QRect labelRect;
    if (!label.isEmpty()) {
        labelRect = metrics.boundingRect(label).adjusted(0, 0, 2 * kLabelMargin, 0);
        labelRect.setWidth(std::min(labelRect.width(), width() - 2));
        labelRect.moveTopLeft(QPoint(std::max(0, (width() - labelRect.width()) / 2), 0));
        frame.setTop(labelRect.height() / 2);
    }
    COLORREF fill = 0;
    const bool bFill = m_group.GetColor(CLRSEL_FILL, &fill) > 0;
    if (bFill)
        painter.fillRect(frame, ColorOf(fill));
    COLORREF text = 0;
    const QColor ink = m_group.GetColor(CLRSEL_TEXT, &text) > 0 ? ColorOf(text) : palette().windowText().color();
    painter.setPen(ink);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (!label.isEmpty()) {
        painter.fillRect(labelRect, bFill ? ColorOf(fill) : palette().window().color());
        painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    if (m_group.m_bHighlight) {
        painter.setPen(QPen(ink, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CButtonGroupView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        LButtonDown(event->modifiers(), event->buttons(), event->position().toPoint(),
                    event->globalPosition().toPoint());
}

void CButtonGroupView::LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons, QPoint, QPoint globalPos)
{
    if (!ButtonHost().IsLearnMode() || !(modifiers & Qt::ControlModifier) || (modifiers & Qt::ShiftModifier))
        return;
    // A nested group: the enclosing group moves.
    if (auto* parentGroup = dynamic_cast<CButtonGroupView*>(parentWidget())) {
        parentGroup->LButtonDown(modifiers, Qt::LeftButton, QPoint(), globalPos);
        return;
    }
    const QSize panel = parentWidget() ? parentWidget()->size() : QSize();
    m_drag.Start(m_group.m_rcWindow, globalPos, DRAG_MOVE, panel, QSize());
    CIRDevice* device = m_group.GetDevice();
    if (!(device && device->m_bMovingAll))
        m_group.ShowGeometryStatus(1);
    PanelHost().GuidanceEvent(kGuidanceDrag, 0);
}

void CButtonGroupView::mouseMoveEvent(QMouseEvent* event)
{
    MouseMove(event->modifiers(), event->buttons(), event->globalPosition().toPoint());
}

void CButtonGroupView::MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos)
{
    if (auto* parentGroup = dynamic_cast<CButtonGroupView*>(parentWidget())) {
        parentGroup->MouseMove(modifiers, buttons, globalPos);
        return;
    }
    if (!m_drag.IsActive())
        return;
    if (!IsDragFlags(modifiers, buttons)) {
        EndDrag();
        return;
    }
    m_group.m_rcWindow = m_drag.Follow(globalPos, modifiers & Qt::AltModifier);
    setGeometry(QRectOf(m_group.m_rcWindow));
    CIRDevice* device = m_group.GetDevice();
    if (!(device && device->m_bMovingAll))
        m_group.ShowGeometryStatus(1);
    m_group.m_bForceLayoutSync = 1;
}

void CButtonGroupView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        LButtonUp(event->position().toPoint());
}

void CButtonGroupView::LButtonUp(QPoint)
{
    if (auto* parentGroup = dynamic_cast<CButtonGroupView*>(parentWidget())) {
        parentGroup->LButtonUp(QPoint());
        return;
    }
    if (m_drag.IsActive())
        EndDrag();
}

void CButtonGroupView::EndDrag()
{
    m_drag.End();
    m_group.m_rcWindow = RectOf(geometry());
    PanelHost().GuidanceEvent(kGuidanceDrag, 2);
}

CButtonGroupView* CButtonGroup::GetView() const
{
    return m_pView;
}

CButtonGroup::~CButtonGroup()
{
    DeleteViewLater(m_pView);
}

void CButtonGroup::CreateView()
{
    if (!RemakeView(m_pView, *this, m_pParentView))
        return;
    m_pView->setToolTip(m_strTipText);
    for (int i = m_pChildren.GetCount() - 1; i >= 0; --i)
        m_pChildren.ClickableAt(i)->CreateView();
    m_pView->show();
    RefreshView(0);
}

void CButtonGroup::RefreshView(BOOL bRelayout)
{
    SetLabelShown(!m_strLabel.isEmpty());
    if (!m_pView)
        return;
    m_pView->Refresh();
    for (int i = m_pChildren.GetCount() - 1; i >= 0; --i)
        m_pChildren.ClickableAt(i)->RefreshView(bRelayout);
}

BOOL CButtonGroup::SetHighlight(BOOL bHighlight)
{
    const BOOL previous = std::exchange(m_bHighlight, bHighlight);
    if (m_pView)
        m_pView->update();
    return previous;
}
