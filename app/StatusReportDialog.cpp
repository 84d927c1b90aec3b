/*
 * Funnels the button, the close box and Escape into OnButton, which either ends the dialog or
 * starts the cancel action. Two pieces of state steer it: m_bFinished, set once by SetFinished,
 * and the button's enabled state, which is off while a cancel is under way. Lines may still be
 * added after a cancel, until SetFinished turns the button into OK.
 */
#include "app/StatusReportDialog.h"

#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CStatusReportDialog::CStatusReportDialog(QWidget* pParent)
    : CRegisteredDialog(pParent), m_lbStatus(new QListWidget(this)),
      m_btnAction(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Operation Status"));
    m_lbStatus->setObjectName(QString::number(IDC_STATUS_LIST));
    m_btnAction->setObjectName(QString::number(IDOK));
    m_btnAction->setDefault(true);
    connect(m_btnAction, &QPushButton::clicked, this, &CStatusReportDialog::OnButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnAction);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbStatus);
    layout->addLayout(buttons);
}

int CStatusReportDialog::SetCancelCallback(std::function<void()> pfnCancel)
{
    m_pfnCancel = std::move(pfnCancel);
    return 0;
}

int CStatusReportDialog::AddLine(UINT id)
{
    return AddLineText(LoadResString(id));
}

int CStatusReportDialog::AddLineText(const QString& text)
{
    m_lbStatus->addItem(text);
    // The current row follows the newest line, so the selection moves down with the list.
    m_lbStatus->setCurrentRow(m_lbStatus->count() - 1);
    m_lbStatus->scrollToBottom();
    update();
    return 0;
}

int CStatusReportDialog::SetFinished()
{
    m_bFinished = true;
    m_btnAction->setText(QStringLiteral("OK"));
    m_btnAction->setEnabled(true);
    return 0;
}

// Cancelling leaves the window open until the operation reports its end; a cancel already under way is not
// started again.
void CStatusReportDialog::OnButton()
{
    // Without a cancel callback there is nothing to stop, so the dialog ends at once even before
    // SetFinished.
    if (m_bFinished || !m_pfnCancel) {
        done(IDOK);
        return;
    }
    // Escape and the close box get here even when the button is disabled, so the state has to be
    // tested.
    if (!m_btnAction->isEnabled())
        return;
    // Disabled before the call: a callback that calls SetFinished directly enables the button
    // again, and the reverse order would leave OK disabled.
    m_btnAction->setEnabled(false);
    m_pfnCancel();
}

void CStatusReportDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnButton();
}

// Escape, like the close box, must not leave the operation running without its window.
void CStatusReportDialog::reject()
{
    OnButton();
}
