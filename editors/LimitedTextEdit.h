#pragma once
// A multi-line edit that takes no more characters than its limit, as the Windows edit control does once its
// text is limited: typed characters beyond it are dropped and pasted or dropped text is cut to the room left.
// A longer text put in by the program stays as it is (the data check refuses it when it is taken).
#include <QPlainTextEdit>

class CLimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Characters a line end counts as one; a negative limit takes any length.
    void SetMaxLength(int maxChars) { m_nMaxLength = maxChars; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Characters the text can still take when the selection is replaced.
    qsizetype Room() const;

    int m_nMaxLength = -1;
};
