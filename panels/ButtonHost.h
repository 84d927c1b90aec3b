#pragma once
// What buttons, groups and lists need from the application: the dialog waiting for a clicked object, the
// open property sheet, Learn Mode, the status line, which objects the configuration holds, the main
// window's font, whether a device template is being saved, the icon names, the references between objects,
// the register of IR triggers, yes/no questions, the four interface slots and the main window's place on
// the screen, and the registers of state trackers, remote triggers and time triggers. The application installs its host
// at start-up; until then, and in tests that install none, the base class answers as a program with no main window:
// nothing waits, no sheet is open, Learn Mode is off, status messages go nowhere, no object is held or referenced, no
// template is being saved, icons have no names, every question is answered No, every interface slot is empty, the
// main window's client area starts at the screen's origin, delayed clicks are dropped, there is no keystroke engine
// and time is the system's.
#include "drivers/DongleSlot.h"
#include "platform/Clock.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QString>

class CObject;
class CQuilvaneButton;
class CUserButton;
struct KEY_ACTION;

// WM_COMMAND ids posted to the main window when a click picks an object for the open property sheet.
constexpr UINT ID_PICK_BUTTON = 1076;
constexpr UINT ID_PICK_GROUP = 1077;

class CButtonHost
{
public:
    virtual ~CButtonHost() = default;

    // A dialog waits for a clicked object.
    virtual bool IsClickSinkWaiting() const { return false; }
    // Hands a clicked object and its click code to the waiting dialog.
    virtual void NotifyClickSink(CQuilvaneButton* object, WORD code);
    // The button property sheet is open.
    virtual bool IsPropSheetOpen() const { return false; }
    // Posts WM_COMMAND commandId with the object in lParam to the main window.
    virtual void PostCommand(UINT commandId, CQuilvaneButton* object);
    virtual bool IsLearnMode() const { return false; }
    virtual void ShowStatusMessage(const QString& text, int timeoutMs, BOOL bBeep);
    // Whether the configuration holds the object: a device holds it, it is a device-wait marker, or it is
    // a click-delay step and those count. Null is never held.
    virtual BOOL IsButtonOwned(CObject* object, BOOL bCountClickDelay) const;
    virtual QFont MainWindowFont() const;
    // A device template is being written: its buttons and devices store no GUIDs and no signal data.
    virtual bool IsSavingTemplate() const { return false; }
    // The name of an icon code; empty for -1 and unknown codes.
    virtual QString GetIconName(int iconCode) const;
    // Moves every reference that macros, activator lists, clusters and pending delayed clicks hold from
    // oldObject to newObject (null drops them) and returns how many there were. With oldObject equal to
    // newObject it only counts.
    virtual int ReplaceButtonReferences(CObject* oldObject, CObject* newObject);
    // Keeps the button in the register of buttons clicked by a received signal exactly while its IR
    // trigger is defined.
    virtual void UpdateSignalTrigger(CUserButton* button);
    // Keeps the object in the register of state buttons and groups moved by received tracker signals
    // exactly while one of its trackers is defined.
    virtual void UpdateStateTracker(CQuilvaneButton* object);
    // A state button became current or stopped being so; passed on to browsers waiting for state changes
    // while the web server runs.
    virtual void NotifyStateChange(CQuilvaneButton* object, BOOL bCurrent);
    // Adds the button to, or drops it from, the register of buttons clickable from outside.
    virtual void RegisterRemoteTrigger(CUserButton* button, BOOL bRegister);
    // Keeps the button in the scheduler's list exactly while its time trigger is armed.
    virtual void UpdateTimeTrigger(CUserButton* button);
    // Re-arms the scheduler's timer for the earliest due time trigger or delayed click.
    virtual void ScheduleNextWakeup(BOOL bForce);
    // The number of icon images; GetIconName names each through ImageIndexToIconCode.
    virtual int GetIconCount() const { return 0; }
    // The icon code of image 0 .. GetIconCount() - 1: the program's own icons come first with their codes, the
    // icon pack's after them.
    virtual int ImageIndexToIconCode(int index) const { return index; }
    // Asks the user a yes/no question in a message box; true for Yes.
    virtual bool AskYesNo(const QString& text, const QString& caption);
    // Tells the user of a refused command in a message box with the error icon.
    virtual void ShowError(const QString& text, const QString& caption);
    // The application's interface slot 0..kDongleSlotCount-1, read live.
    virtual const DONGLE_SLOT& GetDongleSlot(int slot) const;
    // A rectangle in the main window's client coordinates, in screen coordinates.
    virtual RECT MainWindowToScreen(const RECT& rect) const;

    // Seconds since 1970.
    virtual qint64 GetCurrentTime() const;
    // The clock that paces waits on the user-interface thread.
    virtual IClock& GetClock() const;
    // Appends a click of object with code and parameter (the click's argument: a button or 0), due at
    // dueTime (seconds since 1970), to the main window's delayed-click list. The scheduler clicks it with
    // CLICK_DIRECT. Both object and parameter are references that ReplaceButtonReferences moves or drops.
    virtual void AddClickDelayEvent(qint64 dueTime, CObject* object, LPARAM parameter, WORD code);
    // The program that opens a file: a shortcut's target or the file type's associated program.
    virtual QString GetProgramForFile(const QString& file);
    // Hands a keyboard action to the keystroke engine without waiting; FALSE when there is no engine or
    // its request ring is full. The action must stay until the engine has played it.
    virtual BOOL QueueKeyAction(KEY_ACTION* action);
};

// The installed host, or the neutral base when none is.
CButtonHost& ButtonHost();
// Installs host (not owned); null goes back to the neutral base.
void SetButtonHost(CButtonHost* host);
