#pragma once
// Property pages for the sheet's tests: each edits one whole number of a small model, typed into a one-line
// edit box (control 1001) and accepted within bounds; a refused value is reported with a message box. The
// page also has a multi-line edit box that leaves Return to the page (1002), one that takes Return (1003)
// and, when asked for, an OK control (1).
#include "app/Prompts.h"
#include "editors/DialogPropSheet.h"
#include "platform/WindowMessages.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

class CNumberPage : public CDialogPropSheet
{
public:
    static constexpr UINT IDC_NUMBER = 1001;
    static constexpr UINT IDC_NOTES = 1002;
    static constexpr UINT IDC_TEXT = 1003;

    enum class OkControl { None, Enabled, Disabled };

    CNumberPage(UINT templateId, int minimum, int maximum, OkControl okControl = OkControl::None)
        : CDialogPropSheet(templateId), m_nMin(minimum), m_nMax(maximum)
    {
        number->setObjectName(QString::number(IDC_NUMBER));
        notes->setObjectName(QString::number(IDC_NOTES));
        text->setObjectName(QString::number(IDC_TEXT));
        SetWantReturn(text, true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(number);
        layout->addWidget(notes);
        layout->addWidget(text);
        if (okControl != OkControl::None) {
            auto* ok = new QPushButton(QStringLiteral("OK"), this);
            ok->setObjectName(QString::number(IDOK));
            ok->setEnabled(okControl == OkControl::Enabled);
            layout->addWidget(ok);
        }
    }

    BOOL UpdatePage(BOOL bSave) override
    {
        if (!bSave) {
            number->setText(QString::number(value));
            return true;
        }
        ++saves;
        bool bNumber = false;
        const int typed = number->text().toInt(&bNumber);
        if (!bNumber || typed < m_nMin || typed > m_nMax) {
            Prompts().MessageBox(QStringLiteral("Out of range"), QStringLiteral("Properties"), MB_OK);
            return false;
        }
        value = typed;
        return true;
    }

    int value = 0; // the member the page edits
    int saves = 0; // UpdatePage(TRUE) calls
    QLineEdit* number = new QLineEdit(this);
    QPlainTextEdit* notes = new QPlainTextEdit(this);
    QPlainTextEdit* text = new QPlainTextEdit(this);

private:
    int m_nMin;
    int m_nMax;
};
