#pragma once
// The Learn-Mode context menus of buttons and state groups, their command ids and the helpers that buttons and
// groups share behind them: the property sheet that a command opens, closes or turns to another object, the
// deletion that the main window carries out later, and sending an item to the back of its holder.
#include "platform/WinTypes.h"

#include <Qt>
#include <functional>

class CButtonGroup;
class CObject;
class CQuilvaneButton;
class CStateGroup;
class CUserButton;
class QMenu;
class QWidget;

// Command ids of the buttons' and groups' menus and of the editors the property pages run.
constexpr UINT ID_BUTTON_PROPERTIES = 201;
constexpr UINT ID_DELETE_BUTTON = 202;
constexpr UINT ID_DELETE_GROUP = 212;
constexpr UINT ID_EDIT_MACRO = 214;
constexpr UINT ID_EDIT_TRACKER = 221;
constexpr UINT ID_EDIT_TRIGGER = 222;
constexpr UINT ID_EDIT_KEY_TRIGGER = 223;
constexpr UINT ID_EDIT_APPEARANCE = 224;
constexpr UINT ID_EDIT_TIME_TRIGGER = 225;
constexpr UINT ID_STATEGROUP_PROPERTIES = 226;
constexpr UINT ID_EDIT_COMMAND = 227;
constexpr UINT ID_COPY_BUTTON = 228;
constexpr UINT ID_PASTE_BUTTON = 229;
constexpr UINT ID_COPY_GROUP = 230;
constexpr UINT ID_PASTE_GROUP = 231;
constexpr UINT ID_COPY_STATEGROUP = 232;
constexpr UINT ID_PASTE_STATEGROUP = 233;
constexpr UINT ID_INCREASE_STATES = 237;
constexpr UINT ID_DECREASE_STATES = 238;
constexpr UINT ID_BIND_BUTTONS = 246;
constexpr UINT ID_UNBIND_BUTTONS = 247;
constexpr UINT ID_GROUP_PROPERTIES = 248;
constexpr UINT ID_GROUP_TO_BACK = 249;
constexpr UINT ID_CONVERT_TO_STATEGROUP = 251;
constexpr UINT ID_BUTTON_TO_BACK = 32867;
constexpr UINT ID_CONVERT_TO_BUTTONGROUP = 32869;

// A state group holds 2 to 8 states.
constexpr int kMinStates = 2;
constexpr int kMaxStates = 8;

// Whether a right-click on the button opens its menu: Learn Mode, no drag, no Ctrl, no dialog waiting for a
// clicked object and the button's menu not locked.
bool ButtonMenuOpens(const CUserButton& button, Qt::KeyboardModifiers modifiers, bool bDragging);
// Whether a right-click on a group opens its menu: Learn Mode and no dialog waiting for a clicked object.
bool GroupMenuOpens();

// The menus as action lists, each action's data its command id; choosing an action runs the command on the
// object. The menu belongs to parent.
QMenu* BuildButtonMenu(CUserButton& button, QWidget* parent);
QMenu* BuildStateGroupMenu(CStateGroup& group, QWidget* parent);
// Pointing at an item of the menu shows its help text in the main window's status line (the item's data is its
// command id); closing the menu clears it.
void ConnectMenuHelp(QMenu* menu);

// The property sheet command of a button or group: with the sheet open it closes, and reopens for this object
// (posting reopenId) when it showed another one or the command was pickId; without a sheet it opens for the
// object, highlighted while it runs.
void TogglePropertySheet(CQuilvaneButton& object, UINT id, UINT pickId, UINT reopenId);
// Runs a command chosen from the object's menu once the menu has returned: the command may run a loop of its own
// (the property sheet, a dialog, a question), and the menu is deleted as it closes. Dropped when the object went
// meanwhile.
void RunAfterMenu(CQuilvaneButton& object, std::function<void()> command);
// A command for an object, handed to its own command handler whatever its class (button, button group, state
// group); a group's "Properties" commands and the pick command turn the property sheet. FALSE when the object
// does not handle it.
BOOL RunObjectCommand(CObject* object, UINT id, LPARAM lParam);
// Closes the open property sheet when it shows the object or something inside it.
void ClosePropertySheetOf(CQuilvaneButton& object);
// Moves the item to the end of its holder's items (device or group) and its window to the bottom; FALSE when
// the holder refused.
BOOL SendItemToBack(CQuilvaneButton& item);
// The group that holds the object directly on its device panel; the object itself when it is such a group,
// null for an item of the panel that is not a group.
CButtonGroup* TopLevelGroupOf(CQuilvaneButton& object);
// The whole top-level group is deleted later by the main window; unless bNoAsk a group with children asks first.
void RequestGroupDelete(CButtonGroup& group, BOOL bNoAsk);


// Conversions of a group directly on its device panel between the two kinds; the new group takes the old one's
// place, properties, children (states become plain buttons and back) and every reference, and the old group
// is deleted later without questions. Null when refused (the status line says so) or cancelled.
CButtonGroup* ConvertToButtonGroup(CStateGroup& group);
CStateGroup* ConvertToStateGroup(CButtonGroup& group);
