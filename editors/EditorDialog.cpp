#include "editors/EditorDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "editors/DialogRules.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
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
        g_pMainDlg->PositionDialogAt(this, rcAnchor, true); // an editor hides no panel and no kit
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

QHBoxLayout* CEditorDialog::OkCancelRow()
{
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    connect(ok, &QPushButton::clicked, this, &CEditorDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CEditorDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

CIRSignal* CEditorDialog::SignalClipboard()
{
    return g_pMainDlg ? g_pMainDlg->GetLearnedSignal() : nullptr;
}

QPushButton* CEditorDialog::ToolButton(int id, const QString& text, UINT tipId)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    button->setToolTip(LoadResString(tipId));
    button->setAutoDefault(false);
    return button;
}

void CEditorDialog::showEvent(QShowEvent* event)
{
    if (m_registration == Registration::WithMainWindow)
        CRegisteredDialog::showEvent(event);
    else
        QDialog::showEvent(event); // skips the registration
    if (!m_bOpened) {
        m_bOpened = true;
        OnOpen();
        // Left where the framework puts it, a dialog would stand over its parent, the panel and the kit.
        if (!testAttribute(Qt::WA_Moved))
            DockBeside();
    }
}

// The framework sizes a window before it is shown, from the texts it had then; a wrapped text needs the height
// for the width it gets, which only the window's own size adjustment asks for.
void CEditorDialog::FitToTexts()
{
    const QSize before = size();
    adjustSize();
    resize(size().expandedTo(before));
}
