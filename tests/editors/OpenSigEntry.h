#pragma once
// The manual signal entry open on a signal, as the scope opens it, with the user's steps in it.
#include "editors/SigEntry.h"
#include "platform/WindowMessages.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class COpenEntry
{
public:
    COpenEntry(CIRSignal& signal, int mode)
    {
        dialog.m_pSignal = &signal;
        dialog.m_nMode = mode;
        dialog.show();
    }
    QPlainTextEdit* Edit() const { return dialog.findChild<QPlainTextEdit*>(QString::number(CSigEntry::IDC_TEXT)); }
    QString Text() const { return Edit()->toPlainText(); }
    void Type(const QString& text) const { Edit()->setPlainText(text); }
    void Press(int id) { QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton); }
    // OK: true when the dialog ended with it.
    bool Ok()
    {
        Press(IDOK);
        return !dialog.isVisible() && dialog.result() == IDOK;
    }

    CSigEntry dialog;
};
