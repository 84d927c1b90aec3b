#pragma once
// The window of a user button on its device panel or inside a button group: drawn by the button itself
// (the push-button frame of the style, the fill colour inherited from group and device, the icon tinted
// with the text colour, the fitted label, the highlight of the object being edited), hot while the mouse
// is over it, clicking on the press. In Learn Mode Ctrl-drag moves it, or resizes it at its right and
// bottom edges; a button inside a group hands such a drag to the group. It never keeps the focus.
#include "panels/PanelDrag.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class CObject;
class CUserButton;

// A bitmap button's picture at that size: its label names one of the program's own pictures; null otherwise.
QImage LabelBitmap(const QString& label, QSize size);
// The icon with the colour's bits OR-ed into every pixel, its alpha kept (the one-colour icon of a button with
// a text colour).
QImage Tinted(const QImage& icon, COLORREF color);

class CUserButtonView : public QWidget, public IPanelDragTarget
{
    Q_OBJECT
public:
    CUserButtonView(CUserButton& button, QWidget* parent);

    CUserButton& Button() const { return m_button; }
    // Takes the model's rectangle, font and colours, goes on top of its siblings and re-tints the icon.
    void Refresh();
    bool IsHot() const { return m_bHot; }
    bool IsDragging() const { return m_drag.IsActive(); }
    // The icon as drawn: tinted with the text colour when the button has one, else as it is; null without.
    QImage DrawnIcon() const;
    // The Learn-Mode menu while it is shown.
    QMenu* ContextMenu() const { return m_pMenu; }

    // The mouse as the window gets it; during the device's move of all items from the panel, with the point in
    // the panel's client coordinates.
    void LButtonDown(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint point,
                     QPoint globalPos) override;
    void MouseMove(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos) override;
    void LButtonUp(QPoint point) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // From the keyboard (the panel hands it on): the menu the right button opens.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void TakeLabelFont();
    int EdgesAt(QPoint point) const;
    void UpdateCursor(Qt::KeyboardModifiers modifiers, QPoint point);
    void StartDrag(QPoint globalPos, int edges);
    void EndDrag();
    bool IsStateButton() const;
    QWidget* GroupWindow() const;
    void ShowContextMenu(QPoint globalPos, Qt::KeyboardModifiers modifiers);

    CUserButton& m_button;
    bool m_bHot = false;
    bool m_bDown = false;
    CPanelDrag m_drag;
    QPointer<QWidget> m_pDragTarget; // the group window a Ctrl-drag went to
    QImage m_tintedIcon;
    QImage m_bitmap; // a bitmap button's picture
    QPointer<QMenu> m_pMenu;
};

// The window that shows a holder's items: a device's panel or a group's window; null while none is shown.
QWidget* ViewWindowOf(CObject* holder);

// A rectangle in the holder's window on the screen; through the main window while the holder shows none.
RECT ScreenRectOf(CObject* holder, const RECT& rect);

// The window goes later: it may be in one of its own handlers (a command of its menu deleting its object).
void DeleteViewLater(QWidget* view);

// A new window of model on its holder's window in place of the old one; null while the holder shows none.
template <typename View, typename Model> View* RemakeView(QPointer<View>& view, Model& model, CObject* holder)
{
    QWidget* parent = ViewWindowOf(holder);
    if (!parent)
        return nullptr;
    DeleteViewLater(view);
    view = new View(model, parent);
    return view;
}

// The window of a button or group item; null while none is shown.
QWidget* ItemWindowOf(CObject* item);

// COLORREF (0x00BBGGRR) as a Qt colour.
QColor ColorOf(COLORREF color);
