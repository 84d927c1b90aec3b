/*
 * Keeps typed, composed and pasted text within m_nMaxLength characters by checking each of these
 * input paths against Room. A key press that does not fit is swallowed, while composed or pasted
 * text is cut to what fits. Text set by code is not checked.
 */
#include "editors/LimitedTextEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <limits>

namespace
{

// What a key press would insert into the text.
qsizetype InsertedChars(const QKeyEvent* event)
{
    // Shortcuts count as nothing; a paste is checked in insertFromMimeData.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return 1;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() ? text.size() : 0;
}

} // namespace

qsizetype CLimitedTextEdit::Room() const
{
    if (m_nMaxLength < 0)
        return std::numeric_limits<qsizetype>::max();
    // characterCount includes the final paragraph mark, and selected text will be replaced: limit
    // 90, 88 characters and 5 selected leave room for 7.
    const qsizetype kept = document()->characterCount() - 1 - textCursor().selectedText().size();
    return std::max<qsizetype>(0, m_nMaxLength - kept);
}

void CLimitedTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (InsertedChars(event) > Room()) {
        // Accepted, so that the key does not travel on to the parent.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CLimitedTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().size() > Room()) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(event->commitString().left(Room()), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void CLimitedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText() || source->text().size() <= Room()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData cut;
    cut.setText(source->text().left(Room()));
    QPlainTextEdit::insertFromMimeData(&cut);
}
