#pragma once
// The checks of a dialog's edit boxes as their values are taken: a refused value shows the standard message
// (exclamation, through the prompts), the focus goes to the edit with its text selected, and the member keeps
// its value.
#include <QString>

class QLineEdit;
class QPlainTextEdit;

// A whole number from min to max; an empty or non-numeric text is refused as well.
bool TakeInt(QLineEdit* edit, int min, int max, int* value);
// A text of at most maxChars characters.
bool TakeText(QLineEdit* edit, int maxChars, QString* value);
bool TakeText(QPlainTextEdit* edit, int maxChars, QString* value);
