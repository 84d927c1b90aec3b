#pragma once
// The base of the editing dialogs: named by its template id (controls are named by their ids), registered with
// the main window while it is open unless told otherwise, placed at the object it edits or beside the main
// window, the help key opening its help context, and the refusal beep and message boxes through the prompts.
// The dialog ends with IDOK or IDCANCEL (Escape and the close box give IDCANCEL).
#include "app/Prompts.h"
#include "app/RegisteredDialog.h"
#include "platform/WinTypes.h"

#include <QPushButton>

class CIRSignal;
class QHBoxLayout;

class CEditorDialog : public CRegisteredDialog
{
    Q_OBJECT
public:
    enum class Registration { WithMainWindow, None };

    // helpTopic 0 means the template id.
    CEditorDialog(UINT templateId, QWidget* pParent, UINT helpTopic = 0,
                  Registration registration = Registration::WithMainWindow);

    UINT GetTemplateId() const { return m_nTemplateId; }
    // The context the help key opens.
    virtual DWORD HelpContext() const;
    // WM_HELP: opens the help page at HelpContext.
    void OnHelp();

    // Below the anchor (screen coordinates) or above it where there is no room, through the main window; a
    // point is passed as the rectangle's right and bottom. Where that is over the main window or the kit,
    // beside the main window.
    void PlaceAt(const RECT& rcAnchor);
    // Beside the main window.
    void DockBeside();
    // Refuses an input: the exclamation beep, nothing changes.
    static void Refuse();
    // A message box with the string-table text of that id, under the program's title.
    static int ShowMessage(UINT stringId, UINT type = MB_OK | MB_ICONEXCLAMATION);
    // The program's signal clipboard (the main window's learned signal); null without a main window.
    static CIRSignal* SignalClipboard();

    void accept() override;
    void reject() override;

protected:
    // The OK (default) and Cancel buttons at the right, named by their ids and ending the dialog through
    // accept and reject.
    QHBoxLayout* OkCancelRow();
    // A button of a tool row, named by its id, with the tip of that string id, never the default; a click
    // runs the handler.
    template <typename Dialog>
    QPushButton* ToolButton(int id, const QString& text, UINT tipId, void (Dialog::*handler)())
    {
        QPushButton* button = ToolButton(id, text, tipId);
        connect(button, &QPushButton::clicked, static_cast<Dialog*>(this), handler);
        return button;
    }
    QPushButton* ToolButton(int id, const QString& text, UINT tipId);
    // Grows the window so that its texts, wrapped ones and the title among them, show whole after they changed.
    void FitToTexts();
    // Runs once, as the dialog is first shown (registered by then): where a dialog shows the members its
    // caller has set, and places itself; one placed nowhere is docked beside the main window. The base does
    // nothing.
    virtual void OnOpen() {}

    void showEvent(QShowEvent* event) override;

private:
    UINT m_nTemplateId;
    UINT m_nHelpTopic;
    Registration m_registration;
    bool m_bOpened = false;
};
