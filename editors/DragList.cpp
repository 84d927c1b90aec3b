/*
 * Shows a flat list whose rows the user reorders with the left button. A plain press only notes
 * the row and the point; a move beyond the system's drag distance calls BeginDrag, later moves
 * call DragTo, and the release either drops the row or counts as a click that selects and emits
 * Changed. The press and the drag keep separate state, reset by ForgetPress and EndDrag, and
 * whatever interrupts the user, such as hiding, disabling or emptying the list, has to reset both.
 */
#include "editors/DragList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

CDragListCtrl::CDragListCtrl(const QStringList& columns, QWidget* pParent) : QTreeWidget(pParent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false); // the list drags its rows itself
    // An empty column list still gives one column, and names beyond kMaxColumns are cut here and
    // in the labels alike.
    setColumnCount(int(qBound(qsizetype(1), columns.size(), qsizetype(kMaxColumns))));
    setHeaderLabels(columns.mid(0, kMaxColumns));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

CDragListCtrl::~CDragListCtrl()
{
    EndDrag();
}

int CDragListCtrl::AddRow(const QStringList& texts, const QVariant& data, const QIcon& icon)
{
    return InsertRow(RowCount(), texts, data, icon);
}

int CDragListCtrl::InsertRow(int row, const QStringList& texts, const QVariant& data, const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(texts.mid(0, columnCount()));
    item->setData(0, Qt::UserRole, data);
    if (!icon.isNull())
        item->setIcon(0, icon);
    // A row out of range is moved to the nearest end: in a list of three, 9 appends at 3 and -1
    // inserts at 0. The result tells the caller which place was used.
    row = qBound(0, row, RowCount());
    insertTopLevelItem(row, item);
    return row;
}

QVariant CDragListCtrl::RowData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

QString CDragListCtrl::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CDragListCtrl::RemoveRow(int row)
{
    // Taking the item out hands its ownership over, so it is deleted here; a row that does not
    // exist gives null, and nothing happens.
    delete takeTopLevelItem(row);
}

void CDragListCtrl::RemoveAllRows()
{
    // The drag and the press hold row numbers, which would point at nothing once the rows are
    // gone.
    EndDrag();
    ForgetPress();
    clear();
    m_nSelected = 0;
}

int CDragListCtrl::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

// A row that does not exist, such as -1, clears the selection, and m_nSelected then becomes
// RowCount(), one past the last row.
void CDragListCtrl::SelectRow(int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        setCurrentItem(item);
        item->setSelected(true);
        scrollToItem(item);
        m_nSelected = row;
    } else {
        clearSelection();
        setCurrentItem(nullptr);
        m_nSelected = RowCount();
    }
}

void CDragListCtrl::FitColumn(int column)
{
    resizeColumnToContents(column);
    const int headerWidth = header()->sectionSizeHint(column);
    if (columnWidth(column) < headerWidth)
        setColumnWidth(column, headerWidth);
}

int CDragListCtrl::RowAt(int y) const
{
    // The fixed x makes only the height count, so a pointer to the right of the columns still hits
    // the row.
    QTreeWidgetItem* item = itemAt(QPoint(kHitX, y));
    return item ? indexOfTopLevelItem(item) : -1;
}

// Needs extended selection mode, Ctrl or Shift, and a row under the pointer; a Ctrl click below
// the rows is therefore a plain click and clears the selection.
bool CDragListCtrl::ExtendsSelection(const QMouseEvent* event) const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection &&
           (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) &&
           RowAt(event->position().toPoint().y()) >= 0;
}

void CDragListCtrl::ForgetPress()
{
    m_bPressed = false;
    m_bExtending = false;
    m_nPressed = -1;
}

void CDragListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_bPressed = true;
    m_nPressed = RowAt(event->position().toPoint().y());
    m_ptPressed = event->position().toPoint();
    m_bExtending = ExtendsSelection(event);
    // Only an extending press reaches the base class. A plain one must not select yet, as it may
    // still turn into a drag.
    if (m_bExtending)
        QTreeWidget::mousePressEvent(event);
}

void CDragListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (IsDragging()) {
        DragTo(pos);
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && m_bPressed && !m_bExtending && m_nPressed >= 0 &&
        (pos - m_ptPressed).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag(pos);
        DragTo(pos);
    }
}

void CDragListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // A release whose press the list never saw (it went to the dialog, or was a double click) is no click.
    const bool bPressed = m_bPressed;
    // Both flags are copied because ForgetPress clears them before the branches below ask for
    // them; Drop needs only the drag's own state.
    const bool bExtending = m_bExtending;
    ForgetPress();
    if (IsDragging()) {
        Drop();
    } else if (bExtending) {
        QTreeWidget::mouseReleaseEvent(event);
        // Without a current item the index is -1, which is stored as 0.
        m_nSelected = qMax(0, indexOfTopLevelItem(currentItem()));
        emit Changed(true);
    } else if (bPressed) {
        // A click: the row at its height, or none below the rows.
        const int row = RowAt(event->position().toPoint().y());
        SelectRow(row);
        emit Changed(row >= 0);
    }
}

void CDragListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The double click stands for the second press: neither its moves nor its release are a drag or a click.
    ForgetPress();
    SelectRow(-1);
    emit Changed(false);
}

void CDragListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Sent before the base class acts, so a receiver still finds the selection as it was before
    // the key moved it.
    emit KeyDown(event->key(), event->modifiers());
    QTreeWidget::keyPressEvent(event);
    // The current row can move without being selected in extended mode; m_nSelected follows only a
    // selected one.
    if (QTreeWidgetItem* item = currentItem(); item && item->isSelected())
        m_nSelected = indexOfTopLevelItem(item);
}

// A list taken from under the pointer drops nothing; the drag image must not stay behind.
void CDragListCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndDrag();
        ForgetPress();
    }
    QTreeWidget::changeEvent(event);
}

void CDragListCtrl::hideEvent(QHideEvent* event)
{
    EndDrag();
    ForgetPress();
    QTreeWidget::hideEvent(event);
}

void CDragListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const
{
    // Only the painting changes and the real selection stays. Child rows are left out because
    // index.row() counts within the parent.
    if (m_nDropTarget >= 0 && !index.parent().isValid() && index.row() == m_nDropTarget) {
        QStyleOptionViewItem highlighted(options);
        highlighted.state |= QStyle::State_Selected;
        QTreeWidget::drawRow(painter, highlighted, index);
        return;
    }
    QTreeWidget::drawRow(painter, options, index);
}

void CDragListCtrl::BeginDrag(const QPoint& pos)
{
    QTreeWidgetItem* item = topLevelItem(m_nPressed);
    // The row may have gone since the press.
    if (!item)
        return;
    m_nDragged = m_nPressed;
    // The drag image: the row's icon with its text beside it.
    const QIcon icon = item->icon(0);
    const QString text = item->text(0);
    const QFontMetrics metrics(font());
    const int textX = icon.isNull() ? kTextAlone : kTextAfterIcon;
    // At least 16 pixels high so the icon fits; with a 20 pixel font the icon starts at (20 - 16)
    // / 2 = 2.
    QPixmap image(textX + metrics.horizontalAdvance(text) + kTextAlone, qMax(16, metrics.height()));
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&image);
        if (!icon.isNull())
            icon.paint(&painter, QRect(0, (image.height() - 16) / 2, 16, 16));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(textX, 0, image.width() - textX, image.height()), Qt::AlignVCenter, text);
    }
    // A window of its own, so it can leave the list's area, and transparent for input, so the
    // pointer still reaches what lies below. It has no parent; EndDrag deletes it.
    m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    m_pDragImage->setAttribute(Qt::WA_TranslucentBackground);
    m_pDragImage->setAttribute(Qt::WA_ShowWithoutActivating); // the list keeps the focus it captures keys with
    m_pDragImage->setPixmap(image);
    m_pDragImage->resize(image.size());
    m_pDragImage->move(viewport()->mapToGlobal(pos));
    m_pDragImage->show();
    SetDropTarget(-1);
}

void CDragListCtrl::DragTo(const QPoint& pos)
{
    m_pDragImage->move(viewport()->mapToGlobal(pos));
    const int row = RowAt(pos.y());
    SetDropTarget(row);
    if (row < 0)
        return;
    // Keep the target visible, one row more at the top and bottom edges so the list scrolls on.
    const int top = RowAt(1);
    // With rows 4 to 9 in view and the pointer on 9, row 10 is scrolled in. If the rows end above
    // the bottom edge this is -1 and matches no target.
    const int bottom = RowAt(viewport()->height() - 1);
    if (row == top && row > 0)
        scrollToItem(topLevelItem(row - 1));
    else if (row == bottom && row < RowCount() - 1)
        scrollToItem(topLevelItem(row + 1));
}

void CDragListCtrl::Drop()
{
    const int from = m_nDragged;
    const int target = m_nDropTarget;
    // EndDrag sets both row numbers to -1, so they are copied first.
    EndDrag();
    if (from < 0 || from >= RowCount())
        return;
    // Above the target; taking the row out first moves a later target up by one.
    const int to = target >= 0 ? target : RowCount();
    QTreeWidgetItem* item = takeTopLevelItem(from);
    // With rows A to E, dragging B (1) onto D (3): once B is out D is at 2, so B goes in at 2,
    // giving A C B D E. Below the rows, to is 5 and B lands at 4, the end.
    insertTopLevelItem(to > from ? to - 1 : to, item);
    SelectRow(indexOfTopLevelItem(item));
    viewport()->update();
}

// May run without a drag, when it changes nothing; the destructor and the interrupting events rely
// on that.
void CDragListCtrl::EndDrag()
{
    SetDropTarget(-1);
    m_nDragged = -1;
    delete m_pDragImage;
    m_pDragImage = nullptr;
}

void CDragListCtrl::SetDropTarget(int row)
{
    // DragTo calls this at every move, so an unchanged target must not cause a repaint.
    if (row == m_nDropTarget)
        return;
    m_nDropTarget = row;
    viewport()->update();
}
