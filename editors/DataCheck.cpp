#include "editors/DataCheck.h"

#include "app/Prompts.h"
#include "app/Quilvane2App.h"

#include <QLineEdit>
#include <algorithm>

namespace
{

bool Refuse(QLineEdit* edit, const QString& message)
{
    Prompts().MessageBox(message, theApp.m_strTitle, MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
}

} // namespace

bool TakeInt(QLineEdit* edit, int min, int max, int* value)
{
    const QString text = edit->text().trimmed();
    bool bNumber = false;
    const qlonglong n = text.toLongLong(&bNumber);
    // Too many digits for a number is out of range all the same.
    const bool bLongDigits =
        !bNumber && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!bNumber && !bLongDigits)
        return Refuse(edit, QStringLiteral("Please enter an integer."));
    if (bLongDigits || n < min || n > max)
        return Refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
    *value = int(n);
    return true;
}

bool TakeText(QLineEdit* edit, int maxChars, QString* value)
{
    if (edit->text().size() > maxChars)
        return Refuse(edit, QStringLiteral("Please enter no more than %1 characters.").arg(maxChars));
    *value = edit->text();
    return true;
}
