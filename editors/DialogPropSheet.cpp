/*
 * Makes a dialog usable as a page inside another window: accept, reject and a fitting Return all
 * end in OnCommand, which passes them to the owner or parent. While the page is shown it filters
 * the application's events, so a key bound for one of its controls goes through eventFilter and
 * PreTranslateMessage to ReturnActsAsOk before the control gets it. A new parent brings
 * OnInitDialog, which shows the members through UpdatePage.
 */
#include "editors/DialogPropSheet.h"

#include "drivers/ConstantTables.h"
#include "editors/DialogRules.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace
{
const char* const kWantReturn = "wantReturn";

KeyTarget KeyTargetOf(QObject* target)
{
    if (qobject_cast<QLineEdit*>(target))
        return KeyTarget::SingleLineEdit;
    if (!qobject_cast<QPlainTextEdit*>(target) && !qobject_cast<QTextEdit*>(target))
        return KeyTarget::Other;
    // An edit box that SetWantReturn never marked has no such property; the invalid value reads as
    // false.
    return target->property(kWantReturn).toBool() ? KeyTarget::MultiLineEditWantsReturn : KeyTarget::MultiLineEdit;
}
} // namespace

CDialogPropSheet::CDialogPropSheet(UINT templateId, QWidget* pParent) : QDialog(pParent), m_nTemplateId(templateId)
{
    setObjectName(QString::number(templateId));
}

BOOL CDialogPropSheet::CreatePage(QWidget* pParent)
{
    // A second call for the same parent must not show the members again over what the user has
    // typed.
    if (parentWidget() == pParent)
        return true;
    // Qt::Widget drops the dialog's window flags so the page embeds; setParent also hides it, so
    // it must be shown afterwards.
    setParent(pParent, Qt::Widget);
    OnInitDialog();
    return true;
}

BOOL CDialogPropSheet::UpdatePage(BOOL)
{
    return true;
}

void CDialogPropSheet::OnInitDialog()
{
    UpdatePage(false);
}

BOOL CDialogPropSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (wParam != WPARAM(IDOK) && wParam != WPARAM(IDCANCEL))
        return false;
    if (CMessageTarget* target = FindMessageTarget(m_pOwner ? m_pOwner.data() : parentWidget()))
        SendMessage(target, WM_COMMAND, wParam, lParam);
    return true;
}

BOOL CDialogPropSheet::PreTranslateMessage(QObject* target, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* ok = findChild<QWidget*>(QString::number(IDOK));
    const PageOkControl okState = !ok               ? PageOkControl::None
                                  : ok->isEnabled() ? PageOkControl::Enabled
                                                    : PageOkControl::Disabled;
    if (!ReturnActsAsOk(key->key(), key->modifiers(), KeyTargetOf(target), okState))
        return false;
    OnCommand(IDOK, 0);
    return true;
}

void CDialogPropSheet::SetWantReturn(QWidget* edit, bool bWant)
{
    edit->setProperty(kWantReturn, bWant);
}

void CDialogPropSheet::accept()
{
    // QDialog::accept is not called, so the page stays visible until its owner acts.
    OnCommand(IDOK, 0);
}

void CDialogPropSheet::reject()
{
    OnCommand(IDCANCEL, 0);
}

// Keys go to the control with the focus first, so the page looks at them on their way there.
bool CDialogPropSheet::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && widget && isAncestorOf(widget))
        return PreTranslateMessage(watched, event);
    return QDialog::eventFilter(watched, event);
}

// QDialog's own would move the page as if it were a window of its own.
void CDialogPropSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Installed only while shown, so a hidden page takes no keys.
    qApp->installEventFilter(this);
}

void CDialogPropSheet::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

void FillTypeCodeList(QComboBox* list, BYTE flags)
{
    list->clear();
    list->addItem(QStringLiteral("--- NOT DEFINED ---"), -1);
    for (int row = 0; row < g_pTypeCodeTable.size(); ++row) {
        if (g_pTypeCodeTable[row].nFlags & flags)
            list->addItem(g_pTypeCodeTable[row].szLabel, row);
    }
    // Each table row travels with its text as item data, so sorting does not break the link.
    list->model()->sort(0);
}
