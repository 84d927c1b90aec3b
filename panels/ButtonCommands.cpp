/*
 * Builds the context menus of buttons and state groups and carries out the commands that these
 * objects share. A chosen menu entry is queued first and then reaches the object's DoCommand;
 * RunObjectCommand is the entry for callers that hold only a CObject. Since menus, property sheets
 * and queued calls can outlast an object, code that continues after them looks the object up again
 * through its clickable handle. The property sheet is shared by all objects, so opening, toggling
 * and deleting first check what it shows.
 */
#include "panels/ButtonCommands.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/ResString.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

namespace
{
constexpr int kGuidanceSheet = 4;
constexpr UINT IDS_DELETE_GROUP = 2011;
constexpr UINT IDS_DELETE_CAPTION = 2196;

struct MenuItem {
    UINT id; // 0: a separator
    const char* text;
    bool enabled;
};

QMenu* BuildMenu(QWidget* parent, std::initializer_list<MenuItem> items, CQuilvaneButton& object,
                 const std::function<void(UINT)>& run)
{
    auto* menu = new QMenu(parent);
    for (const MenuItem& item : items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        action->setEnabled(item.enabled);
        // The id and run are copied into the connection because the item list is gone by the time
        // an entry is chosen. The menu is the context object, so the connection ends with it.
        QObject::connect(action, &QAction::triggered, menu,
                         [&object, run, id = item.id] { RunAfterMenu(object, [run, id] { run(id); }); });
    }
    return menu;
}

// A cross cast between two base classes of the same object, needed because the panel host hands
// out CObject pointers and the two addresses may differ.
CObject* ObjectOf(CQuilvaneButton& object)
{
    return dynamic_cast<CObject*>(&object);
}

bool OnPanel(CQuilvaneButton& object)
{
    return dynamic_cast<CIRDevice*>(object.GetParentView()) != nullptr;
}
} // namespace

// Ctrl, a drag in progress, a waiting click sink and the button's own lock each suppress the menu,
// even in Learn Mode.
bool ButtonMenuOpens(const CUserButton& button, Qt::KeyboardModifiers modifiers, bool bDragging)
{
    const CButtonHost& host = ButtonHost();
    return host.IsLearnMode() && !bDragging && !(modifiers & Qt::ControlModifier) && !host.IsClickSinkWaiting() &&
           !button.m_bMenuLocked;
}

bool GroupMenuOpens()
{
    const CButtonHost& host = ButtonHost();
    return host.IsLearnMode() && !host.IsClickSinkWaiting();
}

void ConnectMenuHelp(QMenu* menu)
{
    QObject::connect(menu, &QMenu::hovered, menu,
                     [](QAction* action) { PanelHost().ShowMenuHelp(action->data().toUInt(), 0); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] { PanelHost().ShowMenuHelp(0, kMenuClosed); });
}

QMenu* BuildButtonMenu(CUserButton& button, QWidget* parent)
{
    CObject* copied = PanelHost().GetCopiedButton();
    // Paste needs a copied object of the same kind, and copying an object onto itself is ruled
    // out. With nothing copied the cast gives null and the entry is disabled.
    const bool paste = dynamic_cast<CUserButton*>(copied) && copied != &button;
    return BuildMenu(parent,
                     {{ID_BUTTON_PROPERTIES, "Button Properties...", true},
                      {0, nullptr, false},
                      {ID_COPY_BUTTON, "Copy Button Properties", true},
                      {ID_PASTE_BUTTON, "Paste Button Properties", paste},
                      {0, nullptr, false},
                      {ID_BUTTON_TO_BACK, "Send Button to Back", true},
                      {0, nullptr, false},
                      {ID_DELETE_BUTTON, "Delete Button", true}},
                     button, [&button](UINT id) { button.DoCommand(id, 0); });
}

QMenu* BuildStateGroupMenu(CStateGroup& group, QWidget* parent)
{
    CObject* copied = PanelHost().GetCopiedButton();
    const bool paste = dynamic_cast<CButtonGroup*>(copied) && copied != &group;
    const bool onPanel = OnPanel(group);
    // The state count can change only for a group that sits directly on a device and has a
    // template; the entries below also stop at kMaxStates and kMinStates.
    const bool kit = onPanel && group.GetTemplateId() != 0;
    const int states = group.GetButtonCount();
    return BuildMenu(parent,
                     {{ID_STATEGROUP_PROPERTIES, "StateGroup Properties...", true},
                      {0, nullptr, false},
                      {ID_COPY_STATEGROUP, "Copy StateGroup Properties", true},
                      {ID_PASTE_STATEGROUP, "Paste StateGroup Properties", paste},
                      {0, nullptr, false},
                      {ID_INCREASE_STATES, "Increase State Buttons", kit && states < kMaxStates},
                      {ID_DECREASE_STATES, "Decrease State Buttons", kit && states > kMinStates},
                      {0, nullptr, false},
                      {ID_GROUP_TO_BACK, "Send StateGroup to Back", onPanel},
                      {ID_CONVERT_TO_BUTTONGROUP, "Convert to ButtonGroup", onPanel},
                      {0, nullptr, false},
                      {ID_DELETE_GROUP, "Delete StateGroup", true}},
                     group, [&group](UINT id) { group.DoCommand(id, 0); });
}

// One sheet exists at a time, so a request while it is open always closes it. If it showed another
// object, or the pick command asked, reopenId is posted and opens the sheet for this object once
// that command arrives. Example: with group A shown, ID_GROUP_PROPERTIES for A only closes, while
// the same id for B closes and then reopens on B.
void TogglePropertySheet(CQuilvaneButton& object, UINT id, UINT pickId, UINT reopenId)
{
    CPanelHost& panel = PanelHost();
    if (CObject* shown = panel.GetPropSheetObject()) {
        panel.ClosePropSheet();
        // The same object's own command toggles: the sheet stays closed.
        if (shown != ObjectOf(object) || id == pickId) {
            ButtonHost().PostCommand(reopenId, &object);
            panel.GuidanceEvent(kGuidanceSheet, 3);
        }
        return;
    }
    const BOOL highlight = object.SetHighlight(1);
    // The handle is taken before the sheet opens, while the object certainly exists; the earlier
    // highlight is restored only if it still resolves.
    const LPARAM handle = ClickableHandle(&object);
    panel.OpenPropSheet(&object);
    // The sheet ran the program's loop: the object may have been deleted meanwhile.
    if (ClickableFromHandle(handle))
        object.SetHighlight(highlight);
}

void RunAfterMenu(CQuilvaneButton& object, std::function<void()> command)
{
    const LPARAM handle = ClickableHandle(&object);
    // Queued on the application object, so the command runs from the event loop and not inside the
    // menu's signal. Deleting the target does not cancel the call, which is why the handle is
    // checked when it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handle, command = std::move(command)] {
            if (ClickableFromHandle(handle))
                command();
        },
        Qt::QueuedConnection);
}

BOOL RunObjectCommand(CObject* object, UINT id, LPARAM lParam)
{
    if (auto* button = dynamic_cast<CUserButton*>(object))
        return button->DoCommand(id, lParam);
    auto* group = dynamic_cast<CButtonGroup*>(object);
    if (!group)
        return 0;
    // A state group reopens through the button group's command, as every group does.
    if (id == ID_GROUP_PROPERTIES || id == ID_STATEGROUP_PROPERTIES || id == ID_PICK_GROUP) {
        TogglePropertySheet(*group, id, ID_PICK_GROUP, ID_GROUP_PROPERTIES);
        return 1;
    }
    // State groups leave here, so the conversion below is reached by plain groups only.
    if (auto* stateGroup = dynamic_cast<CStateGroup*>(group))
        return stateGroup->DoCommand(id, lParam);
    if (id == ID_CONVERT_TO_STATEGROUP)
        return ConvertToStateGroup(*group) != nullptr;
    return 0;
}

void ClosePropertySheetOf(CQuilvaneButton& object)
{
    CPanelHost& panel = PanelHost();
    CObject* shown = panel.GetPropSheetObject();
    // Contains covers a sheet open on a member: deleting a group must also close the sheet of a
    // button inside it.
    if (shown && (shown == ObjectOf(object) || object.Contains(shown)))
        panel.ClosePropSheet();
}

BOOL SendItemToBack(CQuilvaneButton& item)
{
    CObject* object = ObjectOf(item);
    CObject* holder = item.GetParentView();
    // A device reports the new position, negative on failure, and nothing more is done here. For a
    // group the child's window, if it has one, is lowered as well, so that the stacking matches
    // the new order.
    if (auto* device = dynamic_cast<CIRDevice*>(holder))
        return device->MoveItemToEnd(object) >= 0;
    auto* group = dynamic_cast<CButtonGroup*>(holder);
    if (!group || group->MoveChildToEnd(object) < 0)
        return 0;
    if (QWidget* window = ItemWindowOf(object))
        window->lower();
    return 1;
}

// Climbs until a holder is not a group. A button in group A inside group B gives B, a group
// directly on a panel gives itself, and a button directly on a panel gives null.
CButtonGroup* TopLevelGroupOf(CQuilvaneButton& object)
{
    CButtonGroup* top = dynamic_cast<CButtonGroup*>(&object);
    for (CObject* holder = object.GetParentView(); auto* group = dynamic_cast<CButtonGroup*>(holder);
         holder = group->GetParentView())
        top = group;
    return top;
}

void RequestGroupDelete(CButtonGroup& group, BOOL bNoAsk)
{
    // The request always applies to the outermost group, so asking to delete a nested group
    // removes everything around it too. An empty group goes without a question.
    CButtonGroup* top = TopLevelGroupOf(group);
    if (!bNoAsk && top->GetButtonCount() > 0 &&
        !ButtonHost().AskYesNo(LoadResString(IDS_DELETE_GROUP).arg(top->GetName(1)), LoadResString(IDS_DELETE_CAPTION)))
        return;
    // The sheet is closed before the deletion is posted, so it does not keep showing a group that
    // is about to go.
    ClosePropertySheetOf(*top);
    PanelHost().PostDeleteItem(top, bNoAsk);
}
