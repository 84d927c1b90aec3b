#pragma once
// A report list whose rows the user reorders with the mouse (CDragListCtrl): press on a row and move, and the
// row follows the pointer as a drag image; the row under the pointer is the drop target. Releasing inserts the
// dragged row at the drop target (above it), or at the end when the pointer is over no row, and removes it from
// its old place. A plain click selects the row at its height, anywhere on the row; a click below the rows and a
// double click clear the selection. Each row keeps its column texts, icon and data through a drag. In a list that
// lets several rows be selected, Ctrl and Shift clicks extend the selection as usual and start no drag. A drag
// ends without moving anything when the list is disabled or hidden under it.
//
// The parent hears Changed (UM_DRAGLIST_CHANGED: true when a click selected a row, false when the selection was
// cleared) and KeyDown (UM_DRAGLIST_KEYDOWN: every key pressed in the list, before the list handles it). A
// reorder by dragging tells nothing.
#include "platform/WinTypes.h"

#include <QIcon>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

class QLabel;

constexpr UINT UM_DRAGLIST_CHANGED = WM_USER + 50;
constexpr UINT UM_DRAGLIST_KEYDOWN = WM_USER + 51;

class CDragListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 4;
    static constexpr int kHitX = 10;          // a row is found at this distance from the left edge
    static constexpr int kTextAfterIcon = 20; // where the drag image's text starts beside an icon
    static constexpr int kTextAlone = 5;

    // columns: the header texts, 1 to 4 of them.
    explicit CDragListCtrl(const QStringList& columns, QWidget* pParent = nullptr);
    ~CDragListCtrl() override;

    int RowCount() const { return topLevelItemCount(); }
    // Appends a row (texts of the columns in order) and returns its index.
    int AddRow(const QStringList& texts, const QVariant& data = {}, const QIcon& icon = {});
    // Inserts a row in front of row (at the end when row is the row count or beyond) and returns its index.
    int InsertRow(int row, const QStringList& texts, const QVariant& data = {}, const QIcon& icon = {});
    QVariant RowData(int row) const;
    QString RowText(int row, int column) const;
    void RemoveRow(int row);
    void RemoveAllRows();
    // The selected row; -1 when none.
    int SelectedRow() const;
    // Selects and focuses a row; -1 clears the selection. Either sets m_nSelected.
    void SelectRow(int row);
    // The row the dragged row would be dropped on; -1 when none or not dragging.
    int DropTarget() const { return m_nDropTarget; }
    bool IsDragging() const { return m_pDragImage != nullptr; }
    // Sizes the column to its contents, at least as wide as its header.
    void FitColumn(int column);

    // The row last chosen by a click, a drop, the keyboard or SelectRow; the row count when that chose none.
    int m_nSelected = 0;

signals:
    void Changed(bool bSelected);
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const override;

private:
    int RowAt(int y) const;
    bool ExtendsSelection(const QMouseEvent* event) const;
    void ForgetPress();
    void BeginDrag(const QPoint& pos);
    void DragTo(const QPoint& pos);
    void Drop();
    void EndDrag();
    void SetDropTarget(int row);

    QLabel* m_pDragImage = nullptr; // shown while dragging
    int m_nDragged = -1;
    int m_nDropTarget = -1;
    bool m_bPressed = false;   // the left button went down in the list and its release is a click or a drop
    bool m_bExtending = false; // that press extends the selection, left to the view
    int m_nPressed = -1;       // the row the left button went down on, until it comes up
    QPoint m_ptPressed;
};
