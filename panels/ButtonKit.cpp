/*
 * Shows a palette of template controls and turns a left-button press on one into a drag. The press
 * hit-tests the kit's own control list, has ghost windows made for what it finds, and stores that
 * list in m_pGhosts and in g_pButtonKitGhosts. Moves shift the first ghost's window, and its
 * children travel with it. The release clears the drag state, sends the drop message while the
 * global still points at the ghosts, then deletes them if they are still there. The global holds
 * the ownership; m_pGhosts is a borrowed pointer that must be cleared whenever the list goes.
 */
#include "panels/ButtonKit.h"

#include "panels/DialogUnits.h"
#include "panels/MainWindowMessages.h"
#include "panels/PanelDrag.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/MessageLayer.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

CButtonkitGhost* g_pButtonKitGhosts = nullptr;

namespace
{
constexpr DWORD kKitHelpTopic = 0x20068;
constexpr int kGuideButtonKit = 8; // user guidance: 1 a drag begins, 0 the kit moves

bool IsPushButton(DWORD style)
{
    // The low four bits hold the button type, and 0 is a plain push button. Group boxes (7) and
    // the state templates (4) fail here; BS_PUSHLIKE lies outside the mask.
    return (style & BS_TYPEMASK) == 0;
}

// The state templates are push-like radio buttons: they look like the state buttons they become.
bool LooksLikePushButton(DWORD style)
{
    return IsPushButton(style) || (style & BS_PUSHLIKE);
}

// A group box's ghost: the box with a one-pixel border around it.
class CGhostBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QGroupBox::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen paints its right and bottom lines one pixel past the given size, so the
        // rectangle is cut by one to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// An icon image larger than the size chosen for the button (an image list may hold none of that size) is
// drawn smaller, inside the button's frame.
QSize KitIconDrawnSize(QSize image, QSize client)
{
    // A 20 x 30 client leaves a side of 18: a 32 x 32 image shrinks to 18 x 18, while a 16 x 16
    // one keeps its size, as boundedTo does not enlarge. The floor of 1 keeps the side positive in
    // a tiny client.
    const int side = std::max(1, std::min(client.width(), client.height()) - 2);
    return image.scaled(image.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
}

// The window shows the template's icon also while disabled, as the templates are.
QIcon KitIcon(int iconCode, QSize client)
{
    const QImage image = PanelHost().GetIconImage(iconCode, KitIconSizeIndex(client));
    if (image.isNull())
        return {};
    const QPixmap pixmap = QPixmap::fromImage(image);
    QIcon icon(pixmap);
    // Without its own pixmap for the disabled state Qt would draw a greyed one.
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

// Ghost windows float above everything and never take the focus or the mouse.
void MakeFloating(QWidget* window)
{
    window->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
}
} // namespace

CButtonkitGhost::~CButtonkitGhost()
{
    // Children go before ghost 0, their parent. A window that is already gone reads as null
    // through its QPointer, and deleting null does nothing.
    for (int i = int(m_windows.size()) - 1; i >= 0; --i)
        delete m_windows[i].data();
}

void CButtonkitGhost::AttachWindow(int i, QWidget* window)
{
    if (m_windows.size() <= i)
        m_windows.resize(i + 1);
    m_windows[i] = window;
}

RECT CButtonkitGhost::WindowRect(int i) const
{
    const QWidget* window = Window(i);
    if (!window)
        return m_ghosts[i].rect;
    if (i == 0)
        return RectOf(QRect(window->mapToGlobal(QPoint()), window->size()));
    // A child's geometry counts from the outer corner of the ghost box, while ghost rectangles
    // count from inside its border, so this undoes the shift made in MakeGhostWindow: a left edge
    // of 4 is placed at 5 and read back as 4.
    return RectOf(window->geometry().translated(-kKitGhostBorder, -kKitGhostBorder));
}

KitGhosts CButtonkitGhost::Layout() const
{
    QList<KitGhost> now = m_ghosts;
    for (int i = 0; i < now.size(); ++i)
        now[i].rect = WindowRect(i);
    return KitLayoutOf(now);
}

void DeleteButtonKitGhosts()
{
    delete std::exchange(g_pButtonKitGhosts, nullptr);
}

CButtonKit::CButtonKit(QWidget* parent, CMessageTarget* dropTarget, const QFont& dialogFont)
    : QDialog(parent), m_pDropTarget(dropTarget)
{
    // Has to come first: the fixed size and the template rectangles below are both computed from
    // font().
    setFont(dialogFont);
    setObjectName(QString::number(IDD_BUTTON_KIT));
    setWindowTitle(QStringLiteral("Button Kit"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The keys stay with the main window: a window manager that gives new windows the focus (xfwm4) leaves it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(DialogUnitsToPixels(kKitDialogUnits, font()));
    setCursor(Qt::SizeAllCursor);
    PrepareTemplateControls();
}

CButtonKit::~CButtonKit()
{
    // The first ghost's window has no parent, so it would outlive the kit if a drag were still on.
    CancelDrag();
}

QWidget* CButtonKit::TemplateWindow(int id) const
{
    for (int i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i].id == id)
            return m_windows[i];
    }
    return nullptr;
}

void CButtonKit::PrepareTemplateControls()
{
    m_controls = KitTemplate(0, DialogBaseUnits(font()));
    for (const KitControl& control : m_controls)
        m_windows.append(MakeTemplateWindow(control));
}

// The kit takes every press itself, so a press on a control inside a group box takes the whole group.
QWidget* CButtonKit::MakeTemplateWindow(const KitControl& control)
{
    QWidget* window = nullptr;
    if (LooksLikePushButton(control.style)) {
        auto* button = new QPushButton(control.text, this);
        if (control.style & BS_ICON) {
            const QSize client = QRectOf(control.rect).size();
            const QIcon icon = KitIcon(control.userValue, client);
            button->setIcon(icon);
            if (!icon.isNull())
                button->setIconSize(KitIconDrawnSize(icon.availableSizes().value(0), client));
        }
        window = button;
    } else {
        auto* box = new QGroupBox(control.text, this);
        if (control.style & BS_CENTER)
            box->setAlignment(Qt::AlignHCenter);
        window = box;
    }
    window->setObjectName(QString::number(control.id));
    window->setGeometry(QRectOf(control.rect));
    window->setEnabled(!(control.style & WS_DISABLED));
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setProperty("userValue", qlonglong(control.userValue));
    return window;
}

CButtonkitGhost* CButtonKit::MakeGhosts(int index)
{
    // The ghosts are placed on the screen.
    QList<KitControl> onScreen = m_controls;
    const QPoint origin = mapToGlobal(QPoint());
    for (int i = 0; i < onScreen.size(); ++i) {
        onScreen[i].rect = RectOf(QRectOf(onScreen[i].rect).translated(origin));
        onScreen[i].visible = m_windows[i]->isVisible();
    }
    const QList<KitGhost> ghosts = MakeKitGhosts(onScreen, index, KitTitleTrimPixels());
    auto* list = new CButtonkitGhost(ghosts);
    QWidget* first = MakeGhostWindow(ghosts.front(), nullptr);
    list->AttachWindow(0, first);
    m_pGroupGhost = IsPushButton(ghosts.front().style) ? nullptr : first;
    for (int i = 1; i < ghosts.size(); ++i)
        list->AttachWindow(i, MakeGhostWindow(ghosts[i], first));
    return list;
}

QWidget* CButtonKit::MakeGhostWindow(const KitGhost& ghost, QWidget* parent) const
{
    const QWidget* source = TemplateWindow(ghost.id);
    QWidget* window = nullptr;
    QRect where = QRectOf(ghost.rect);
    if (LooksLikePushButton(ghost.style)) {
        auto* button = new QPushButton(ghost.text, parent);
        // A user value of 0 or more marks an icon button; the ghost takes the icon and size
        // already worked out for the template.
        if (const auto* model = qobject_cast<const QPushButton*>(source); model && ghost.userValue >= 0) {
            button->setIcon(model->icon());
            button->setIconSize(model->iconSize());
        }
        window = button;
    } else {
        auto* box = new CGhostBox(ghost.text, parent);
        if (ghost.style & BS_CENTER)
            box->setAlignment(Qt::AlignHCenter);
        window = box;
    }
    if (parent)
        where.translate(kKitGhostBorder, kKitGhostBorder);
    else
        MakeFloating(window);
    // A ghost without a parent does not inherit the kit's font, so it is set here.
    window->setFont(source ? source->font() : font());
    window->setEnabled(!(ghost.style & WS_DISABLED));
    window->setProperty("userValue", qlonglong(ghost.userValue));
    window->setGeometry(where);
    return window;
}

void CButtonKit::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || m_bDragging)
        return;
    const QPoint point = event->position().toPoint();
    const int index = KitControlAt(m_controls, point);
    if (index < 0 || !m_windows[index]->isVisible())
        return;
    m_pSource = m_windows[index];
    DeleteButtonKitGhosts(); // a drop that never came
    m_pGhosts = g_pButtonKitGhosts = MakeGhosts(index);
    // The drag keeps its own screen rectangle, which moves add to; ghost 0's rect is in screen
    // coordinates because MakeGhosts shifted the controls by the kit's origin.
    m_rcDrag = m_pGhosts->GetAt(0).rect;
    m_pGhosts->Window(0)->show();
    m_ptLast = point;
    m_bDragging = true;
    PanelHost().GuidanceEvent(kGuideButtonKit, 1);
    event->accept();
}

void CButtonKit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        const QPoint point = event->position().toPoint();
        // A move from (60, 40) to (75, 30) gives (15, -10), added to all four edges, so the size
        // stays the same.
        const QPoint delta = point - m_ptLast;
        m_rcDrag = RECT{m_rcDrag.left + delta.x(), m_rcDrag.top + delta.y(), m_rcDrag.right + delta.x(),
                        m_rcDrag.bottom + delta.y()};
        m_ptLast = point;
        if (QWidget* ghost = m_pGhosts->Window(0))
            ghost->move(m_rcDrag.left, m_rcDrag.top);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CButtonKit::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_bDragging) {
        // Cleared before the message goes out: if handling the drop disables the kit, changeEvent
        // calls CancelDrag, which then returns at once and leaves the ghosts to the drop.
        m_bDragging = false;
        CButtonkitGhost* ghosts = std::exchange(m_pGhosts, nullptr);
        m_pSource = m_pGroupGhost = nullptr;
        if (m_pDropTarget)
            SendMessage(m_pDropTarget, UM_BUTTONKIT_DROP, 0, 0);
        // The drop consumes the ghosts; without a device to build them they go all the same.
        if (g_pButtonKitGhosts == ghosts)
            DeleteButtonKitGhosts();
        event->accept();
    }
    // Runs after any release, also one that ended no drag.
    FocusMainWindow();
}

void CButtonKit::keyPressEvent(QKeyEvent* event)
{
    // The kit wants every key: Escape does not close it.
    if (event->key() == Qt::Key_F1)
        PanelHost().Help(kKitHelpTopic);
    event->accept();
}

void CButtonKit::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Counts moves that come from the window system, such as the user dragging the title bar.
    if (event->spontaneous())
        PanelHost().GuidanceEvent(kGuideButtonKit, 0);
}

// The kit lives as long as Learn Mode.
void CButtonKit::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void CButtonKit::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CancelDrag(); // the release would never come
}

// Drops the ghosts without sending the drop message; outside a drag it does nothing, so the
// destructor may call it at any time.
void CButtonKit::CancelDrag()
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    if (g_pButtonKitGhosts == m_pGhosts)
        DeleteButtonKitGhosts();
    m_pGhosts = nullptr;
    m_pSource = m_pGroupGhost = nullptr;
}

void CButtonKit::FocusMainWindow()
{
    if (QWidget* owner = parentWidget())
        owner->window()->activateWindow();
}
