#pragma once
// What buttons, groups and lists need from the application: the dialog waiting for a clicked object, the
// open property sheet, Learn Mode, the status line, which objects the configuration holds and the main
// window's font. The application installs its host at start-up; until then, and in tests that install
// none, the base class answers as a program with no main window: nothing waits, no sheet is open, Learn
// Mode is off, status messages go nowhere and no object is held.
#include "platform/WinTypes.h"

#include <QFont>
#include <QString>

class CObject;
class CQuilvaneButton;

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
};

// The installed host, or the neutral base when none is.
CButtonHost& ButtonHost();
// Installs host (not owned); null goes back to the neutral base.
void SetButtonHost(CButtonHost* host);
