#pragma once
// What the device panel's window and the windows on it need from the main window: icon pictures, the tab
// keys and the mouse wheel, Alt+letter for the main menu, the copied button or group, the device property
// sheet, the user guidance and the status line's help for menu items. The main window installs its host
// while it shows panels; until then, and in tests that install none, the base class answers as a program
// with no main window: no icons, keys and the wheel select nothing, nothing is copied and the property
// sheet is not shown.
#include "platform/WinTypes.h"

#include <QImage>
#include <QString>
#include <functional>

class CButtonGroup;
class CIRDevice;
class CIRSignal;
class CObject;
class CQuilvaneButton;
class CUserButton;
class CUserButtonArray;

// The lists of clicked objects that the list editors edit.
enum class ButtonListEdit { Macro, Activators, Cluster };

// The menu flags of ShowMenuHelp that say the menu closed.
constexpr UINT kMenuClosed = 0xFFFF;

class CPanelHost
{
public:
    virtual ~CPanelHost() = default;

    // The configuration's icon of that code at that size index (0..6); null when there is none.
    virtual QImage GetIconImage(int iconCode, int sizeIndex) const;
    // UM_SELECT_TAB: a tab by index, or a step when bRelative.
    virtual void SelectTab(int indexOrStep, BOOL bRelative);
    // Alt and a key: the main menu opens at the item whose mnemonic the key is.
    virtual void OpenMainMenu(int qtKey);
    // The object "Copy Button Properties" or the group's copy command left; null when none.
    virtual CObject* GetCopiedButton() const { return nullptr; }
    // Remembers the copied object; null forgets it.
    virtual void SetCopiedButton(CObject*) {}
    // The object the open property sheet shows; null while none is open.
    virtual CObject* GetPropSheetObject() const;
    // Closes the open property sheet.
    virtual void ClosePropSheet();
    // Opens the property sheet for the object and runs it until it closes.
    virtual void OpenPropSheet(CQuilvaneButton* object);
    // UM_DELETE_BUTTON: the main window deletes the item later (the command may come from the item's own menu),
    // asking about references unless bNoAsk.
    virtual void PostDeleteItem(CObject*, BOOL) {}
    // The button's editors, run modally beside the button: the macro editor on its steps; the key-trigger
    // capture (TRUE with the new key in key); the "Button Appearance" sheet, which changes the button while
    // it runs (TRUE for OK); the time schedule (TRUE for OK).
    virtual void RunMacroEditor(CQuilvaneButton* button);
    virtual BOOL RunKeyTriggerCapture(CQuilvaneButton* button, DWORD& key);
    virtual BOOL RunButtonAppearance(CQuilvaneButton* button);
    virtual BOOL RunTimeSchedule(CQuilvaneButton* button);
    // The run-program and keyboard action editors on the button's action data (TRUE for OK).
    virtual BOOL RunRunAction(CUserButton* button);
    virtual BOOL RunKeyboardAction(CUserButton* button);
    // Runs the "ButtonGroup Appearance" dialog on the group, which changes it while it runs; TRUE when it
    // ended with OK. With none registered nothing runs and nothing changes.
    virtual BOOL RunGroupAppearance(CButtonGroup* group);
    // Runs the list editor of that kind on the owner's list (the registered one; none: nothing changes) and
    // returns IDOK, IDCANCEL, or 3 when another dialog already waits for a clicked object.
    virtual int EditButtonList(ButtonListEdit kind, CObject* owner, CUserButtonArray* list);
    // Runs the device's property sheet; TRUE when it ended with OK.
    virtual BOOL RunDeviceProperties(CIRDevice* device);
    // A user guidance event (what the user did) with its value.
    virtual void GuidanceEvent(int event, int value);
    // The help page of a help context.
    virtual void Help(DWORD context);
    // A menu item is pointed at: its help text (the string of its id) goes to the status line; the flags
    // kMenuClosed with id 0 clear it when the menu closes.
    virtual void ShowMenuHelp(UINT, UINT) {}
    // The signal editors of the three signal families, run modally beside anchor (screen coordinates),
    // editing signal in place: the IR editor with the device's band, its first working slot that can learn
    // and its first slot that takes device codes (-1 for none); the X10 editor with the learning slot and
    // the band; the Class 2 editor with the learning slot.
    virtual void EditIrSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                              int band, int learnSlot, int codeSlot);
    virtual void EditX10Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                               int learnSlot, int band);
    virtual void EditClass2Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                                  int learnSlot);
    // The menus' enabled items follow a changed device.
    virtual void UpdateMenuState() {}
    // The device tabs show changed device colours.
    virtual void RedrawTabs() {}

    // The wheel's delta not yet turned into a tab step, kept across panels as a signed 16-bit value.
    qint16 m_nWheelAccumulator = 0;
};

// The installed host, or the neutral base when none is.
CPanelHost& PanelHost();
// Installs host (not owned); null goes back to the neutral base.
void SetPanelHost(CPanelHost* host);

// The IR signal editor lives above the panels: the program registers it, and a host that does not edit IR
// signals itself runs it (none registered: nothing is edited). The arguments are those of EditIrSignal.
using IrSignalEditor = std::function<void(CQuilvaneButton* button, CIRSignal* signal, const QString& title,
                                          const RECT& anchor, int band, int learnSlot, int codeSlot)>;
void RegisterIrSignalEditor(IrSignalEditor editor);
// The X10 signal editor, registered in the same way; the arguments are those of EditX10Signal.
using X10SignalEditor = std::function<void(CQuilvaneButton* button, CIRSignal* signal, const QString& title,
                                           const RECT& anchor, int learnSlot, int band)>;
void RegisterX10SignalEditor(X10SignalEditor editor);
// The key-trigger capture and the run-program and keyboard action editors live above the panels as well; the
// host's RunKeyTriggerCapture, RunRunAction and RunKeyboardAction run these unless it runs its own (none
// registered: nothing runs, 0).
struct BUTTON_ACTION_EDITORS {
    std::function<BOOL(CQuilvaneButton*, DWORD&)> keyTrigger;
    std::function<BOOL(CUserButton*)> runProgram;
    std::function<BOOL(CUserButton*)> keyboard;
};
void SetButtonActionEditors(BUTTON_ACTION_EDITORS editors);
// The Class 2 signal editor, registered the same way; the arguments are those of EditClass2Signal.
using Class2SignalEditor = std::function<void(CQuilvaneButton* button, CIRSignal* signal, const QString& title,
                                              const RECT& anchor, int learnSlot)>;
void RegisterClass2SignalEditor(Class2SignalEditor editor);
// The list editors, registered in the same way; the arguments are those of EditButtonList.
using ButtonListEditor = std::function<int(ButtonListEdit kind, CObject* owner, CUserButtonArray* list)>;
void RegisterButtonListEditor(ButtonListEditor editor);
// The button property sheet and the time schedule live above the panels too; the host's property sheet calls
// and RunTimeSchedule use these unless it has its own (none registered: no sheet, nothing runs).
struct PROPERTY_SHEET_EDITORS {
    std::function<void(CQuilvaneButton*)> open;
    std::function<void()> close;
    std::function<CObject*()> shown;
    std::function<BOOL(CQuilvaneButton*)> timeSchedule;
};
void SetPropertySheetEditors(PROPERTY_SHEET_EDITORS editors);
// The appearance editors of buttons and groups live above the panels too; the host's RunButtonAppearance and
// RunGroupAppearance run these unless it runs its own (none registered: nothing runs, 0).
struct APPEARANCE_EDITORS {
    std::function<BOOL(CQuilvaneButton*)> button;
    std::function<BOOL(CButtonGroup*)> group;
};
void SetAppearanceEditors(APPEARANCE_EDITORS editors);
