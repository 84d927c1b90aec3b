/*
 * Shows an IR signal as editable text and writes an accepted edit back into the same signal.
 * OnOpen converts the signal and keeps the text as displayed; accept compares against that,
 * converts only a changed text, and on failure asks for the fault and selects it. Both derive the
 * form from m_nMode, so mode, signal, time base and carrier must be set before the dialog opens.
 */
#include "editors/SigEntry.h"

#include "drivers/IRSignal.h"
#include "editors/SignalText.h"
#include "platform/WindowMessages.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace
{

const char* CaptionSuffix(SignalTextForm form)
{
    switch (form) {
    case SignalTextForm::Pronto:
        return " - Pronto";
    case SignalTextForm::Sendir:
        return " - GC iTach";
    case SignalTextForm::ByteList:
        break;
    }
    return " - QVN4";
}

} // namespace

CSigEntry::CSigEntry(QWidget* pParent) : CEditorDialog(IDD, pParent), m_edText(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Manual Signal Entry"));
    m_edText->setObjectName(QString::number(IDC_TEXT));
    m_edText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edText->setMinimumSize(320, 110);
    m_edText->setTabChangesFocus(true);
    m_edText->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edText);
    layout->addLayout(OkCancelRow());
}

void CSigEntry::OnOpen()
{
    const SignalTextForm form = TextFormOfMode(m_nMode);
    m_strText = m_pSignal ? SignalToText(*m_pSignal, form, m_nTimeBase, &m_nCarrier) : QString();
    setWindowTitle(windowTitle() + QLatin1String(CaptionSuffix(form)));
    FitToTexts();
    m_edText->setPlainText(m_strText);
    // Read back from the edit because QPlainTextEdit normalises line ends; comparing with the
    // original string could report a change nobody typed.
    m_strShown = m_edText->toPlainText();
}

bool CSigEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, which would otherwise fail the
        // comparison with NoModifier.
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (held == Qt::NoModifier)
                accept();
            else if (held == Qt::ControlModifier)
                m_edText->insertPlainText(QStringLiteral("\n"));
            // Enter and Ctrl+Enter are consumed here; with other modifiers, such as Shift, the key
            // goes on to the edit.
            return held == Qt::NoModifier || held == Qt::ControlModifier;
        }
    }
    return CEditorDialog::eventFilter(watched, event);
}

void CSigEntry::accept()
{
    m_strText = m_edText->toPlainText();
    if (!m_pSignal) {
        Refuse();
        return;
    }
    // The text forms hold less than the signal (whole carrier cycles, one frequency word, no short codes): a text
    // read back as it was shown would change the signal, so it is left as stored.
    if (!m_strShown.isEmpty() && m_strText == m_strShown) {
        CEditorDialog::accept();
        return;
    }
    const SignalTextForm form = TextFormOfMode(m_nMode);
    // A refused text leaves the signal untouched, so the user can correct it and press OK again.
    if (!TextToSignal(m_strText, form, m_nTimeBase, m_nCarrier, *m_pSignal)) {
        ShowFault(FindSignalTextFault(m_strText, form));
        return;
    }
    CEditorDialog::accept();
}

// The dialog stays open with the word at fault selected, so that it can be corrected at once.
void CSigEntry::ShowFault(const SignalTextFault& fault)
{
    Prompts().MessageBox(fault.message, windowTitle(), MB_OK | MB_ICONEXCLAMATION);
    QTextCursor cursor = m_edText->textCursor();
    // A fault without a place has start and length 0, which puts the cursor at the beginning and
    // selects nothing.
    cursor.setPosition(int(fault.start));
    cursor.setPosition(int(fault.start + fault.length), QTextCursor::KeepAnchor);
    m_edText->setTextCursor(cursor);
    m_edText->setFocus();
}
