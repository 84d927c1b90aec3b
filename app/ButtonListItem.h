#pragma once
// One row of the button lists in editors and viewers: the selection colours, the columns' texts with their
// tab stops, the row's button drawn as its icon in the first column, and the insertion mark of drag-reordering.
#include <QIcon>
#include <QList>
#include <QRect>
#include <QStringList>

class CQuilvaneButton;
class QPainter;
class QPalette;

struct BUTTON_LIST_ITEM {
    QRect rcRow;                       // the whole row
    QRect rcIcon;                      // the first column's icon, its top moved to the row's
    QList<QRect> labels;               // the label rectangle of each column, the first column's first
    QStringList texts;                 // the text of each column
    int imageIndex = 0;                // above 0: the first column shows an icon
    CQuilvaneButton* object = nullptr; // the row's button, drawn as its icon; null: the list's own image
    bool selected = false;
    bool dropTarget = false;
};

// The image a button's row shows (16 pixels): an icon button's icon, a bitmap button's picture named by its
// label; none for the others.
QIcon ButtonRowImage(CQuilvaneButton* button);

// listIcon: the image the list holds for the row, drawn in the button's text colour when it has one.
void DrawButtonListItem(QPainter& painter, const QPalette& palette, const BUTTON_LIST_ITEM& item,
                        const QList<int>& tabStops, const QIcon& listIcon);
