#pragma once
// Manual signal entry (template 145, "Manual Signal Entry"): the IR timing of a signal as text in one of three
// forms, edited in place. OK converts the text back into the same signal: a Pronto or "sendir" text only after
// a trial decode gave something, a byte list whenever it reads; a refused text is explained in a message that
// names the word at fault, and the dialog stays open. OK on the text as shown, and Cancel, change nothing. As in a
// dialog's text box, Tab moves the focus on and Enter presses OK; Ctrl+Enter breaks the line.
#include "editors/EditorDialog.h"

#include <QString>

class CIRSignal;
struct SignalTextFault;
class QPlainTextEdit;

class CSigEntry : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 145;
    static constexpr int IDC_TEXT = 1175;

    explicit CSigEntry(QWidget* pParent = nullptr);

    void accept() override;

    // Set by the opener before the dialog runs.
    int m_nTimeBase = 4145146;      // handed to the Pronto codec
    int m_nCarrier = 0;             // handed to the codecs; the signal's own carrier replaces it at the start
    CIRSignal* m_pSignal = nullptr; // not owned
    int m_nMode = 0;                // 1 Pronto hex, 2 "sendir" text, else the byte list

    QString m_strText;

protected:
    void OnOpen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFault(const SignalTextFault& fault);

    QString m_strShown; // the text as the edit showed it at the start

    QPlainTextEdit* m_edText;
};
