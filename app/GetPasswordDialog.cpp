/*
 * Builds the prompt in code and closes it with the Windows result codes IDOK and IDCANCEL, which
 * both buttons reach through the overridden accept and reject.
 */
#include "app/GetPasswordDialog.h"

#include "app/LearnModePassword.h"
#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CGetPasswordDialog::CGetPasswordDialog(QWidget* pParent) : QDialog(pParent), m_edPassword(new QLineEdit(this))
{
    // The dialog and its controls carry their numeric ids as object names.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Enter Password"));
    m_edPassword->setObjectName(QString::number(IDC_PASSWORD));
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_edPassword->setMaxLength(CLearnModePassword::kMaxChars);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    // Lets Enter in the password field press OK.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    connect(ok, &QPushButton::clicked, this, &CGetPasswordDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CGetPasswordDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    // The stretch takes the spare width and so holds the buttons apart.
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edPassword);
    layout->addLayout(buttons);
}

void CGetPasswordDialog::accept()
{
    // Copied before the dialog closes; cancelling leaves m_strPassword untouched.
    m_strPassword = m_edPassword->text();
    done(IDOK);
}

void CGetPasswordDialog::reject()
{
    // QDialog also sends Escape and the window's close button here.
    done(IDCANCEL);
}
