/*
 * Fills a table of callbacks and hands it over at registration, so that the dialogs can be opened
 * through the table. Each callback builds its dialog on the stack, runs it modally and returns
 * true only for OK.
 */
#include "editors/ButtonActionEditors.h"

#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "editors/KeyTriggerDialog.h"
#include "editors/KeyboardActionDialog.h"
#include "editors/RunActionDialogs.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

namespace
{
QWidget* MainWindow()
{
    return g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr;
}

template <typename Dialog> BOOL RunOnButton(CUserButton* button)
{
    Dialog dialog(MainWindow());
    dialog.m_pButton = button;
    return Prompts().RunModal(dialog) == IDOK;
}
} // namespace

void RegisterButtonActionEditors()
{
    BUTTON_ACTION_EDITORS editors;
    editors.keyTrigger = [](CQuilvaneButton* button, DWORD& key) -> BOOL {
        CIRKeyTriggerDialog dialog(MainWindow());
        dialog.m_dwKey = key;
        if (button)
            dialog.m_rcButton = button->GetLayoutRect(1);
        if (Prompts().RunModal(dialog) != IDOK)
            return 0;
        // Written back on OK alone, so a cancelled dialog leaves the caller's key as it was.
        key = dialog.m_dwKey;
        return 1;
    };
    editors.runProgram = &RunOnButton<CSetRunActionDialog>;
    editors.keyboard = &RunOnButton<CSetKeyboardActionDialog>;
    SetButtonActionEditors(std::move(editors));
}
