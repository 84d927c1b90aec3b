#pragma once
// Rows of a drag list dragged with the mouse as the user drags them, through QTest on the list's viewport: a press
// on the row, a move past the drag distance, a move to the place and the release there.
#include "editors/DragList.h"

#include <QApplication>
#include <QTest>

inline QPoint RowCenter(const CDragListCtrl& list, int row)
{
    return list.visualItemRect(list.topLevelItem(row)).center();
}

// A point on no row, below the last one.
inline QPoint BelowRows(const CDragListCtrl& list)
{
    return list.visualItemRect(list.topLevelItem(list.RowCount() - 1)).bottomLeft() + QPoint(10, 20);
}

inline void DragRow(CDragListCtrl& list, int from, const QPoint& to, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* viewport = list.viewport();
    const QPoint start = RowCenter(list, from);
    QTest::mousePress(viewport, Qt::LeftButton, modifiers, start);
    QTest::mouseMove(viewport, start + QPoint(0, QApplication::startDragDistance() + 1));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, to);
}
