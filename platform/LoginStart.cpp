/*
 * Builds the desktop autostart entry for a program and writes or removes its file. SetLoginStart
 * takes the path from LoginStartEntryPath and, when switching on, the text from LoginStartEntry,
 * whose program path passes through ExecArgument. Both directions share the error report at the
 * end.
 */
#include "platform/LoginStart.h"

#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace
{

// Characters that make the desktop's Exec reader take a word as more than a plain argument.
bool NeedsQuotes(const QString& word)
{
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return std::any_of(word.begin(), word.end(), [](QChar c) { return kReserved.contains(c); });
}

// One argument of an Exec line, quoted where needed, then escaped as a desktop entry's string value.
QString ExecArgument(const QString& word)
{
    QString argument = word;
    if (NeedsQuotes(word)) {
        argument.clear();
        for (const QChar c : word) {
            // Inside double quotes these four characters keep a special meaning, so each gets a
            // backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                argument += u'\\';
            argument += c;
        }
        argument = u'"' + argument + u'"';
    }
    // This second layer comes after the quoting, because the entry's string value is unescaped
    // before the Exec line is split. The word a$b becomes "a\$b" and then "a\\$b". A percent sign
    // is doubled since a single one starts a field code.
    return argument.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
}

} // namespace

QString LoginStartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quilvane2.desktop");
}

QByteArray LoginStartEntry(const QString& program)
{
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quilvane2\n"
                             "Comment=Start Quilvane2 at login\n"
                             "Exec=") +
           ExecArgument(program).toUtf8() +
           QByteArrayLiteral(" auto\n"
                             "Icon=quilvane2\n"
                             "Terminal=false\n");
}

bool SetLoginStart(bool bOn, const QString& program, QString* error)
{
    const QString path = LoginStartEntryPath();
    QString reason;
    if (bOn) {
        const QString folder = QFileInfo(path).path();
        // The autostart folder may not exist yet, and the file cannot be written without it.
        if (!QDir().mkpath(folder))
            reason = QStringLiteral("the folder %1 cannot be made").arg(folder);
        else if (WriteFileDurably(path, LoginStartEntry(program), &reason))
            return true;
    } else {
        QFile entry(path);
        // An entry that is already absent counts as switched off, so repeating the call succeeds.
        if (!entry.exists() || entry.remove())
            return true;
        reason = entry.errorString();
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return false;
}
