#pragma once
// The main window's menus: the menu bar (menu 500) and the device tab menu (menu 501, popup 1). Every
// command item is an action named by its command id; choosing it hands the id to the command function,
// and pointing at it hands the id to the hover function (submenu titles hand 0). Submenus are named by
// their texts. Items whose commands the program cannot carry out yet start disabled.
#include "platform/WinTypes.h"

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

struct MainMenuHandlers {
    std::function<void(UINT id)> command;
    std::function<void(UINT id)> hover;
    std::function<void()> closed; // a menu of the bar closed
};

QMenuBar* BuildMainMenu(QWidget* parent, const MainMenuHandlers& handlers);
QMenu* BuildDeviceTabMenu(QWidget* parent, const MainMenuHandlers& handlers);

// The command's action in the menu or its submenus; null when it has none.
QAction* FindCommand(const QWidget* menu, UINT id);
// The command id of an action, 0 for anything else (submenu titles, separators).
UINT CommandId(const QAction* action);
// Whether the program carries out the command.
bool IsCommandBuilt(UINT id);
