/*
 * Shows the icon images as a grid of selectable items and names the one under the pointer in a
 * tip. Fill adds the items in image order, and TipText relies on that to get from a row back to
 * its image. The mouse and viewport handlers share the last hit item and two tip flags, which
 * decide when a tip closes, reopens or waits for the hover delay.
 */
#include "editors/IconListCtrl.h"

#include "panels/ButtonHost.h"
#include "panels/PanelHost.h"
#include "panels/TipText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace
{
constexpr int kIconPixels = 24;
constexpr int kCellMargin = 6;
} // namespace

CIconListCtrl::CIconListCtrl(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Icon mode would otherwise let the user drag items about; static items keep the order that
    // TipText counts on.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kIconPixels, kIconPixels));
    setGridSize(QSize(kIconPixels + kCellMargin, kIconPixels + kCellMargin));
    // Without tracking, moves arrive only while a button is held, and the tip could not follow the
    // pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The frame drawn in paintEvent marks the selection; the style's highlight would hide the icon.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, colours.color(QPalette::Base));
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
}

void CIconListCtrl::Fill()
{
    clear();
    const CButtonHost& host = ButtonHost();
    // With 8 images, images 5, 6 and 7 become rows 0, 1 and 2; with 5 or fewer the list stays
    // empty. Each item adds itself to the list, which owns it.
    for (int image = kFirstImage; image < host.GetIconCount(); ++image) {
        const QImage icon = PanelHost().GetIconImage(host.ImageIndexToIconCode(image), kSizeIndex);
        new QListWidgetItem(QIcon(QPixmap::fromImage(icon)), QString(), this);
    }
}

QString CIconListCtrl::TipText(int item)
{
    if (item < 0)
        return {};
    const CButtonHost& host = ButtonHost();
    return host.GetIconName(host.ImageIndexToIconCode(item + kFirstImage)).left(kMaxTipChars);
}

void CIconListCtrl::paintEvent(QPaintEvent* event)
{
    // The base paints first so that the frame lies on top of the icon.
    QListWidget::paintEvent(event);
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    const QRect bounds = visualItemRect(selected.first());
    QPainter painter(viewport());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the given width and height, so both are reduced
    // by 1 to stay inside the item.
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));
}

void CIconListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const int hit = indexAt(event->position().toPoint()).row();
    // If the pointer hits rows 3, 4, 4 while tips are showing, the second move hides the tip and
    // the third opens the one for row 4. Until a first tip has been shown, only the hover event
    // opens one.
    if (hit != m_nLastHit) {
        m_nLastHit = hit;
        m_bTipReset = true;
        QToolTip::hideText();
    } else if (m_bTipReset) {
        m_bTipReset = false;
        if (m_bTipShown)
            ShowTip(event->globalPosition().toPoint(), hit);
    }
    QListWidget::mouseMoveEvent(event);
}

void CIconListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    emit iconClicked();
}

void CIconListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    // A double click emits three times in all, for the first release, here and for the second
    // release, so a receiver must cope with repeats.
    emit iconClicked();
}

bool CIconListCtrl::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Just after the item changed there is no tip, so the old name closes.
        if (m_bTipReset)
            QToolTip::hideText();
        else
            ShowTip(help->globalPos(), indexAt(help->pos()).row());
        // Handled here, so the view does not go on to its own item tips.
        return true;
    }
    case QEvent::Leave:
        m_bTipShown = false;
        // Coming back to the same item then counts as a change.
        m_nLastHit = -1;
        break;
    default:
        break;
    }
    return QListWidget::viewportEvent(event);
}

void CIconListCtrl::ShowTip(const QPoint& globalPos, int item)
{
    const QString text = TipText(item);
    // Off the items the text is empty and the tip closes, but m_bTipShown stays set, so the next
    // item's tip opens without a new hover delay.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    ShowWrappedTip(globalPos + QPoint(kTipOffset, kTipOffset), text, viewport());
    m_bTipShown = true;
}
