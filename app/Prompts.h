#pragma once
// How the program asks the user: message boxes, modal dialogs (file, colour and printer prompts among them), the
// refusal beep and the help page. The desktop's own are installed by default; tests install prompts that answer
// at once, so nothing blocks. While the program is ending (ProgramEnd.h) the desktop's answer at once as
// cancelled: No, Cancel (of OK and Cancel), OK, IDCANCEL.
#include "platform/WinTypes.h"

#include <QString>

class QDialog;

// Message box buttons and icons, Windows values; the answers are IDOK, IDCANCEL, IDYES, IDNO (WindowMessages.h).
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

class IPrompts
{
public:
    virtual ~IPrompts() = default;
    // A modal message box of that type (buttons | icon); returns the button pressed.
    virtual int MessageBox(const QString& text, const QString& caption, UINT type) = 0;
    // Runs the dialog modally and returns its result (IDOK, IDCANCEL or what the dialog ended with).
    virtual int RunModal(QDialog& dialog) = 0;
    // Runs the dialog until it ends without blocking other windows: its caller disables what must wait, and
    // may enable a window again meanwhile (the panel while a list editor of the dialog takes clicks).
    virtual int RunOwnerModal(QDialog& dialog) { return RunModal(dialog); }
    // The exclamation beep with which an input is refused.
    virtual void Beep() = 0;
    // The help page at a help context (HELP_CONTEXT of CQuilvane2App::WinHelp).
    virtual void Help(DWORD context) = 0;
};

// The installed prompts, the desktop's when none is installed.
IPrompts& Prompts();
// Installs prompts (not owned); null goes back to the desktop's.
void SetPrompts(IPrompts* prompts);
