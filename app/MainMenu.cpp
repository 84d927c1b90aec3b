/*
 * Builds the menu bar and the device tab menu and ties every command item to its number through
 * the action's object name. One builder wires both, so a choice runs through the command function
 * and a highlight through the hover function, whichever menu it comes from. FindCommand and
 * CommandId translate between id and action by that name alone: renaming an action hides it from
 * lookup and hover help, though a click still sends the id captured when the item was made. A
 * fixed list of ids decides which items start enabled.
 */
#include "app/MainMenu.h"

#include "app/MainDlgIds.h"

#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <array>

namespace
{

// The commands whose work exists; the others wait for their dialogs and files.
constexpr std::array kBuiltCommands{ID_DEVICE_DELETE,
                                    ID_DEVICE_INSERT_EMPTY,
                                    ID_DEVICE_MOVE_RIGHT,
                                    ID_DEVICE_MOVE_LEFT,
                                    ID_DEVICE_INSERT_COPY,
                                    ID_APP_EXIT,
                                    ID_APP_ABOUT,
                                    ID_HELP_BASIC,
                                    ID_HELP_ADVANCED,
                                    ID_VISIT_WEB_SITE,
                                    ID_USER_GUIDANCE,
                                    ID_SAVE_TEMPLATE,
                                    ID_SAVE_SIGNAL_PAK,
                                    ID_SAVE_DEVICE_SET,
                                    ID_MAKE_BACKUP,
                                    ID_RESTORE_BACKUP,
                                    ID_INSERT_TV,
                                    ID_INSERT_VCR,
                                    ID_INSERT_DVD,
                                    ID_INSERT_SAT,
                                    ID_INSERT_DVR,
                                    ID_INSERT_BROWSE,
                                    ID_ADD_DEVICE_SET,
                                    ID_LOAD_SIGNAL_PAK,
                                    ID_CONFIG_DEFAULT,
                                    ID_CONFIG_NEW_EMPTY,
                                    ID_CONFIG_NEW_COPY,
                                    ID_CONFIG_CHOOSE,
                                    ID_DONGLE_SETUP,
                                    ID_SET_DEVICE_CODE,
                                    ID_VIEW_EVENT_SCHEDULE,
                                    ID_VIEW_TIME_TRIGGERS,
                                    ID_VIEW_KEY_TRIGGERS,
                                    ID_SHOW_REFERENCES,
                                    ID_PROGRAM_OPTIONS,
                                    ID_DEVICE_PROPERTIES,
                                    ID_VIEW_DEVICE_KEY_TRIGGERS,
                                    ID_PRINT_REFERENCE_CARD,
                                    ID_PRINT_TIME_TRIGGERS};

// Lives only while a menu is being built; each method adds to the menu or bar it is handed. The
// connections hold copies of the handler functions, so they go on working after the builder and
// the caller's MainMenuHandlers are gone, as happens when CMainDialogWindow::BuildMenus returns
// with its local one.
class CMenuBuilder
{
public:
    explicit CMenuBuilder(const MainMenuHandlers& handlers) : m_handlers(handlers) {}

    void Item(QMenu* menu, const QString& text, UINT id) const
    {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        action->setEnabled(IsCommandBuilt(id));
        // Copied into a local so that the lambda captures the function itself and not this
        // builder, which is gone by the time the user clicks.
        const auto command = m_handlers.command;
        // The menu is the context object, so the connection ends with it. The function has to be
        // set, because calling an empty std::function throws.
        QObject::connect(action, &QAction::triggered, menu, [command, id] { command(id); });
    }

    // addMenu makes the new menu a child of its parent, which lets a recursive search from the top
    // menu reach the items inside.
    QMenu* Submenu(QMenu* parent, const QString& text) const { return Hooked(parent->addMenu(text)); }

    QMenu* Hooked(QMenu* menu) const
    {
        // The name keeps the mnemonic mark, so a lookup by name must ask for "&Print" and not
        // "Print".
        menu->setObjectName(menu->title());
        const auto hover = m_handlers.hover;
        QObject::connect(menu, &QMenu::hovered, menu, [hover](QAction* action) { hover(CommandId(action)); });
        return menu;
    }

    // Serves both the Device submenu and the device tab menu, so the same ids exist twice under
    // one window. A lookup has to start at the menu that is meant, since a search from the window
    // could return either action.
    void InsertNew(QMenu* parent) const
    {
        QMenu* insert = Submenu(parent, QStringLiteral("&Insert New"));
        Item(insert, QStringLiteral("Empty Device"), ID_DEVICE_INSERT_EMPTY);
        insert->addSeparator();
        Item(insert, QStringLiteral("TV"), ID_INSERT_TV);
        Item(insert, QStringLiteral("VCR"), ID_INSERT_VCR);
        Item(insert, QStringLiteral("DVD"), ID_INSERT_DVD);
        Item(insert, QStringLiteral("SAT"), ID_INSERT_SAT);
        Item(insert, QStringLiteral("DVR"), ID_INSERT_DVR);
        insert->addSeparator();
        Item(insert, QStringLiteral("Browse..."), ID_INSERT_BROWSE);
    }

    void QuickSetup(QMenu* parent) const
    {
        QMenu* quick = Submenu(parent, QStringLiteral("&Quick Setup"));
        Item(quick, QStringLiteral("&Load Signal Pak..."), ID_LOAD_SIGNAL_PAK);
        Item(quick, QStringLiteral("&Set Device Code..."), ID_SET_DEVICE_CODE);
    }

    // The menu bar's own menus; closing one of them refreshes the status line.
    QMenu* TopMenu(QMenuBar* bar, const QString& text) const
    {
        QMenu* menu = Hooked(bar->addMenu(text));
        // Submenus are not wired this way: closing one while its top menu stays open does not call
        // the function.
        QObject::connect(menu, &QMenu::aboutToHide, menu, m_handlers.closed);
        return menu;
    }

private:
    // A reference, so the handlers must outlive the builder, though not the menus.
    const MainMenuHandlers& m_handlers;
};

// File: positions 2 and 4 are the submenus that Learn Mode enables.
void BuildFileMenu(const CMenuBuilder& b, QMenu* file)
{
    QMenu* print = b.Submenu(file, QStringLiteral("&Print"));
    b.Item(print, QStringLiteral("&Reference Card..."), ID_PRINT_REFERENCE_CARD);
    b.Item(print, QStringLiteral("&Time Triggers..."), ID_PRINT_TIME_TRIGGERS);
    // Separators count as positions: Print is 0, this one 1, Save Device As 2, the next separator
    // 3 and Backup/Restore 4. An entry added above those submenus shifts their positions.
    file->addSeparator();
    QMenu* save = b.Submenu(file, QStringLiteral("&Save Device As"));
    b.Item(save, QStringLiteral("&Device Template"), ID_SAVE_TEMPLATE);
    b.Item(save, QStringLiteral("&Signal Pak"), ID_SAVE_SIGNAL_PAK);
    b.Item(save, QStringLiteral("De&vice Set..."), ID_SAVE_DEVICE_SET);
    file->addSeparator();
    QMenu* backup = b.Submenu(file, QStringLiteral("&Backup/Restore"));
    b.Item(backup, QStringLiteral("&Make a Backup..."), ID_MAKE_BACKUP);
    b.Item(backup, QStringLiteral("&Restore a Backup..."), ID_RESTORE_BACKUP);
    file->addSeparator();
    // CMainDialogWindow::BuildMenus looks this item up by its id and inserts the window menu's
    // items in front of it, which leaves positions 0 to 4 as they are.
    b.Item(file, QStringLiteral("E&xit"), ID_APP_EXIT);
}

void BuildViewMenu(const CMenuBuilder& b, QMenu* view)
{
    b.Item(view, QStringLiteral("&Key Trigger Summary..."), ID_VIEW_KEY_TRIGGERS);
    b.Item(view, QStringLiteral("&Time Trigger Summary..."), ID_VIEW_TIME_TRIGGERS);
    b.Item(view, QStringLiteral("Timer &Event Schedule..."), ID_VIEW_EVENT_SCHEDULE);
    view->addSeparator();
    b.Item(view, QStringLiteral("Show References"), ID_SHOW_REFERENCES);
}

void BuildSetupMenu(const CMenuBuilder& b, QMenu* setup)
{
    b.Item(setup, QStringLiteral("&Dongle Setup..."), ID_DONGLE_SETUP);
    QMenu* device = b.Submenu(setup, QStringLiteral("De&vice"));
    b.InsertNew(device);
    b.Item(device, QStringLiteral("&Add Device Set..."), ID_ADD_DEVICE_SET);
    b.QuickSetup(device);
    device->addSeparator();
    b.Item(device, QStringLiteral("&Delete Device"), ID_DEVICE_DELETE);
    b.Item(setup, QStringLiteral("&Program Options..."), ID_PROGRAM_OPTIONS);
    QMenu* config = b.Submenu(setup, QStringLiteral("&Configuration"));
    b.Item(config, QStringLiteral("Use Default"), ID_CONFIG_DEFAULT);
    b.Item(config, QStringLiteral("Create New Empty"), ID_CONFIG_NEW_EMPTY);
    b.Item(config, QStringLiteral("Create New Copy"), ID_CONFIG_NEW_COPY);
    b.Item(config, QStringLiteral("Choose Existing"), ID_CONFIG_CHOOSE);
    config->addSeparator();
    // Starts greyed, as its id is not in kBuiltCommands.
    b.Item(config, QStringLiteral("Send To Satellite"), ID_SEND_TO_SATELLITE);
}

void BuildHelpMenu(const CMenuBuilder& b, QMenu* help)
{
    b.Item(help, QStringLiteral("&Basic"), ID_HELP_BASIC);
    b.Item(help, QStringLiteral("Ad&vanced"), ID_HELP_ADVANCED);
    help->addSeparator();
    b.Item(help, QStringLiteral("&User Guidance"), ID_USER_GUIDANCE);
    // Item returns nothing, so the action is fetched back by id; it must already have been added,
    // because the result is used without a null check. A click flips the check mark before the
    // command function runs, and that function receives only the id.
    FindCommand(help, ID_USER_GUIDANCE)->setCheckable(true);
    help->addSeparator();
    b.Item(help, QStringLiteral("&About..."), ID_APP_ABOUT);
    b.Item(help, QStringLiteral("Visit &Web Site"), ID_VISIT_WEB_SITE);
}

} // namespace

QMenuBar* BuildMainMenu(QWidget* parent, const MainMenuHandlers& handlers)
{
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QString::number(IDR_MAIN_MENU));
    // Keeps the bar inside the window even where the desktop offers a global menu bar.
    bar->setNativeMenuBar(false);
    const CMenuBuilder b(handlers);
    // File has to come first: CMainDialogWindow::BuildMenus takes the bar's first action as the
    // File menu.
    BuildFileMenu(b, b.TopMenu(bar, QStringLiteral("&File")));
    BuildViewMenu(b, b.TopMenu(bar, QStringLiteral("&View")));
    BuildSetupMenu(b, b.TopMenu(bar, QStringLiteral("&Setup")));
    BuildHelpMenu(b, b.TopMenu(bar, QStringLiteral("&Help")));
    return bar;
}

QMenu* BuildDeviceTabMenu(QWidget* parent, const MainMenuHandlers& handlers)
{
    const CMenuBuilder b(handlers);
    QMenu* menu = b.Hooked(new QMenu(parent));
    // Must follow Hooked, which names a menu after its title, and the title is empty here.
    menu->setObjectName(QString::number(IDR_DEVICE_TAB_MENU));
    b.InsertNew(menu);
    b.Item(menu, QStringLiteral("Insert Copy"), ID_DEVICE_INSERT_COPY);
    b.Item(menu, QStringLiteral("&Add Device Set..."), ID_ADD_DEVICE_SET);
    b.QuickSetup(menu);
    menu->addSeparator();
    b.Item(menu, QStringLiteral("Move ->"), ID_DEVICE_MOVE_RIGHT);
    b.Item(menu, QStringLiteral("<- Move"), ID_DEVICE_MOVE_LEFT);
    menu->addSeparator();
    b.Item(menu, QStringLiteral("Device Properties..."), ID_DEVICE_PROPERTIES);
    b.Item(menu, QStringLiteral("View key triggers"), ID_VIEW_DEVICE_KEY_TRIGGERS);
    b.Item(menu, QStringLiteral("Delete Device"), ID_DEVICE_DELETE);
    return menu;
}

// Searches the children at every depth, so an item in a submenu is found from the top menu.
// Actions that were merely inserted are not children: the Learn Mode item shown in the File menu
// belongs to the system menu and is not found from File.
QAction* FindCommand(const QWidget* menu, UINT id)
{
    return menu->findChild<QAction*>(QString::number(id));
}

// The name "203" gives 203. An empty or non-numeric name fails the conversion, and a null action
// leaves ok false, so both give 0.
UINT CommandId(const QAction* action)
{
    bool ok = false;
    const UINT id = action ? action->objectName().toUInt(&ok) : 0;
    return ok ? id : 0;
}

// Item asks here for each entry, so an id added to the list enables its items in both menus.
bool IsCommandBuilt(UINT id)
{
    return std::find(kBuiltCommands.begin(), kBuiltCommands.end(), id) != kBuiltCommands.end();
}
