#pragma once
// The icon picker of the button's "Icon" page: one item per icon image from image 5 on (item i shows image
// i + 5; the first five images are the program's own and not offered), drawn at 24 pixels. The selected item
// shows as a frame around its icon. Over an item the tip names its icon, 12 pixels right of and below the
// pointer; when the pointer reaches another item the tip closes for one move and reopens with the new name.
#include "platform/WinTypes.h"

#include <QListWidget>

class CIconListCtrl : public QListWidget
{
    Q_OBJECT
public:
    // Items show images from this one on.
    static constexpr int kFirstImage = 5;
    // The image list's size index (24 pixels).
    static constexpr int kSizeIndex = 1;
    static constexpr int kMaxTipChars = 79;
    static constexpr int kTipOffset = 12;

    explicit CIconListCtrl(QWidget* parent = nullptr);

    // Fills the list from the main window's icon images.
    void Fill();
    // The name of the item's icon, cut to the tip's length; empty outside the items.
    static QString TipText(int item);

    BOOL m_bTipReset = false; // the item under the pointer just changed: no tip for this move
    int m_nLastHit = -1;      // the item under the pointer at the last move

signals:
    // A click or double click on the list, after the selection followed it.
    void iconClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ShowTip(const QPoint& globalPos, int item);

    bool m_bTipShown = false; // a tip was shown since the pointer came in
};
