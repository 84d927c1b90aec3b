#include "app/KeyboardUse.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace
{

bool g_bLastInputWasKey = false;

bool IsReturn(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && held == Qt::NoModifier;
}

// A button that is, or turns into while it has the focus, the dialog's default takes Return itself; so does one
// that opens a menu.
bool TakesReturnItself(const QPushButton& button)
{
    return button.autoDefault() || button.isDefault() || button.menu();
}

bool ClickedByReturn(QObject* watched, const QKeyEvent& key)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !IsReturn(key) || TakesReturnItself(*button) || !button->hasFocus())
        return false;
    button->click();
    return true;
}

// Once the menu is up (a menu bar highlights its menu's first item itself, after showing it), as the Down key
// would: the first item that can be chosen, without opening it when it is a submenu.
void HighlightFirstItem(QMenu* menu)
{
    QTimer::singleShot(0, menu, [menu] {
        if (menu->isVisible() && !menu->activeAction()) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &down);
        }
    });
}

// A window or dialog that is not shown without activating, as the button kit is, asks for the keys (the window
// manager may give a window the keys as it maps it, but not every one does, or not for every window).
void TakeTheKeys(QObject* shown)
{
    if (auto* menu = qobject_cast<QMenu*>(shown)) {
        HighlightFirstItem(menu);
        return;
    }
    auto* window = qobject_cast<QWidget*>(shown);
    if (window && window->isWindow() && !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
        (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
        window->activateWindow();
}

} // namespace

// Sees each event before its receiver does; a key travelling up to the parents is seen at each of them.
bool CKeyboardUse::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (event->spontaneous())
            g_bLastInputWasKey = true;
        return ClickedByReturn(watched, *static_cast<QKeyEvent*>(event));
    case QEvent::Show:
        if (g_bLastInputWasKey)
            TakeTheKeys(watched);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (event->spontaneous())
            g_bLastInputWasKey = false;
        return false;
    default:
        return false;
    }
}

void FollowKeyboardUse()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new CKeyboardUse(app));
}

bool LastInputWasKey()
{
    return g_bLastInputWasKey;
}
