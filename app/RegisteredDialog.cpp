/*
 * Registers dialogs with the main window when they open and takes them off again when they end.
 */
#include "app/RegisteredDialog.h"

#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"

CRegisteredDialog::~CRegisteredDialog()
{
    Unregister();
}

void CRegisteredDialog::done(int result)
{
    // Comes before the base call, which hides the dialog and emits its finished signal, so that
    // handlers find it already unregistered.
    Unregister();
    QDialog::done(result);
}

void CRegisteredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps it to one registration.
    if (!m_bRegistered && g_pMainDlg) {
        g_pMainDlg->RegisterModalDialog(this, true);
        m_bRegistered = true;
    }
}

void CRegisteredDialog::Unregister()
{
    if (m_bRegistered && g_pMainDlg)
        g_pMainDlg->RegisterModalDialog(this, false);
    m_bRegistered = false;
}

int RunRegisteredModal(QDialog& dialog)
{
    if (g_pMainDlg)
        g_pMainDlg->RegisterModalDialog(&dialog, true);
    const int result = Prompts().RunModal(dialog);
    // Tested again, as the pointer may have changed while the modal loop ran.
    if (g_pMainDlg)
        g_pMainDlg->RegisterModalDialog(&dialog, false);
    return result;
}
