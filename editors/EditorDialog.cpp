#include "editors/EditorDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "editors/DialogRules.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QKeySequence>
#include <QShortcut>

CEditorDialog::CEditorDialog(UINT templateId, QWidget* pParent, UINT helpTopic, Registration registration)
    : CRegisteredDialog(pParent), m_nTemplateId(templateId), m_nHelpTopic(helpTopic ? helpTopic : templateId),
      m_registration(registration)
{
    setObjectName(QString::number(templateId));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &CEditorDialog::OnHelp);
}

DWORD CEditorDialog::HelpContext() const
{
    return DialogHelpContext(m_nHelpTopic);
}

void CEditorDialog::OnHelp()
{
    Prompts().Help(HelpContext());
}

void CEditorDialog::PlaceAt(const RECT& rcAnchor)
{
    if (g_pMainDlg)
        g_pMainDlg->PositionDialogAt(this, rcAnchor);
}

void CEditorDialog::DockBeside()
{
    if (g_pMainDlg)
        g_pMainDlg->DockDialogBeside(this);
}

void CEditorDialog::Refuse()
{
    Prompts().Beep();
}

int CEditorDialog::ShowMessage(UINT stringId, UINT type)
{
    return Prompts().MessageBox(LoadResString(stringId), theApp.m_strTitle, type);
}

void CEditorDialog::accept()
{
    done(IDOK);
}

void CEditorDialog::reject()
{
    done(IDCANCEL);
}

void CEditorDialog::showEvent(QShowEvent* event)
{
    if (m_registration == Registration::WithMainWindow)
        CRegisteredDialog::showEvent(event);
    else
        QDialog::showEvent(event); // skips the registration
}
