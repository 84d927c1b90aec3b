#pragma once
// The button kit: a small palette beside the main window while Learn Mode is on, holding template controls (a
// plain button, groups of icon buttons, a number pad, "Power" pairs and an empty group box). A press on a
// template starts a drag: its ghost, a frameless copy of the template (a group box with every control inside
// it), follows the pointer, and the release sends UM_BUTTONKIT_DROP to the main window, whose current device
// builds the button or group from the ghosts (CIRDevice::BuildFromTemplate). A disabled kit takes no mouse
// input, so no drag starts while a dialog waits for a click or another dialog is open.
#include "panels/ButtonKitTemplates.h"

#include <QDialog>
#include <QPointer>

class CMessageTarget;

// The ghosts of one drag, the group box's first; the windows go with the list, the last first.
class CButtonkitGhost
{
public:
    explicit CButtonkitGhost(QList<KitGhost> ghosts) : m_ghosts(std::move(ghosts)) {}
    ~CButtonkitGhost();
    CButtonkitGhost(const CButtonkitGhost&) = delete;
    CButtonkitGhost& operator=(const CButtonkitGhost&) = delete;

    int GetCount() const { return int(m_ghosts.size()); }
    const KitGhost& GetAt(int i) const { return m_ghosts[i]; }
    QWidget* Window(int i) const { return i < m_windows.size() ? m_windows[i].data() : nullptr; }
    void AttachWindow(int i, QWidget* window);
    // Where the ghost is now: the first ghost's window on the screen, another's in the first one's client
    // coordinates; the ghost's own rectangle while it has no window.
    RECT WindowRect(int i) const;
    // What a kit group lays its children out from, as the windows are now.
    KitGhosts Layout() const;

private:
    QList<KitGhost> m_ghosts;
    QList<QPointer<QWidget>> m_windows;
};

// The ghosts of the last drag, until the drop consumes them.
extern CButtonkitGhost* g_pButtonKitGhosts;
// Deletes the ghosts of the last drag (their windows go) and clears g_pButtonKitGhosts.
void DeleteButtonKitGhosts();

class CButtonKit : public QDialog
{
    Q_OBJECT
public:
    // A palette owned by parent; dropTarget receives UM_BUTTONKIT_DROP; the dialog font sets the kit's size.
    CButtonKit(QWidget* parent, CMessageTarget* dropTarget, const QFont& dialogFont);
    ~CButtonKit() override;

    bool IsDragging() const { return m_bDragging; }
    // The template control of that id, null when the kit has none.
    QWidget* TemplateWindow(int id) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PrepareTemplateControls();
    QWidget* MakeTemplateWindow(const KitControl& control);
    CButtonkitGhost* MakeGhosts(int index);
    QWidget* MakeGhostWindow(const KitGhost& ghost, QWidget* parent) const;
    void CancelDrag();
    void FocusMainWindow();

    CMessageTarget* m_pDropTarget;
    QList<KitControl> m_controls; // kit client coordinates
    QList<QWidget*> m_windows;    // the template controls, in the same order
    QWidget* m_pSource = nullptr;
    CButtonkitGhost* m_pGhosts = nullptr;
    QWidget* m_pGroupGhost = nullptr;
    bool m_bDragging = false;
    QPoint m_ptLast;
    RECT m_rcDrag{};
};
