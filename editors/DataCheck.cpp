/*
 * Checks edit boxes and hands over their values: *value is written once the checks have passed,
 * and otherwise Refuse shows the message and its false becomes the result the caller gets.
 */
#include "editors/DataCheck.h"

#include "app/Prompts.h"
#include "app/Quilvane2App.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

namespace
{

template <typename Edit> bool Refuse(Edit* edit, const QString& message)
{
    Prompts().MessageBox(message, theApp.m_strTitle, MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
}

template <typename Edit> bool TakeTextOf(Edit* edit, const QString& text, int maxChars, QString* value)
{
    if (text.size() > maxChars)
        return Refuse(edit, QStringLiteral("Please enter no more than %1 characters.").arg(maxChars));
    *value = text;
    return true;
}

} // namespace

bool TakeInt(QLineEdit* edit, int min, int max, int* value)
{
    const QString text = edit->text().trimmed();
    bool bNumber = false;
    // Twenty nines overflow and fail here, but being all digits they get the range message; "12a"
    // gets the other one.
    const qlonglong n = text.toLongLong(&bNumber);
    // Too many digits for a number is out of range all the same.
    const bool bLongDigits =
        !bNumber && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!bNumber && !bLongDigits)
        return Refuse(edit, QStringLiteral("Please enter an integer."));
    // Compared at 64 bits before the cast, so 4294967296 is refused instead of becoming 0.
    if (bLongDigits || n < min || n > max)
        return Refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
    *value = int(n);
    return true;
}

bool TakeText(QLineEdit* edit, int maxChars, QString* value)
{
    return TakeTextOf(edit, edit->text(), maxChars, value);
}

bool TakeText(QPlainTextEdit* edit, int maxChars, QString* value)
{
    return TakeTextOf(edit, edit->toPlainText(), maxChars, value);
}
