/*
 * Builds the argument list that opens a URL in a browser, without starting anything. Candidates
 * are turned into command words one at a time, the $BROWSER entries before the desktop's defaults,
 * and passed through Runnable. An empty list from Runnable sends the loops on to the next
 * candidate.
 */
#include "app/HelpBrowser.h"

#include "app/DesktopApps.h"

#include <QRegularExpression>
#include <QUrl>

namespace
{

// Words split at blanks, as the shell splits an unquoted variable.
QStringList EnvironmentBrowserCommand(const QString& entry, const QString& url)
{
    // The entry is split before the URL is put in, so the URL stays within one argument: "web -n
    // %s" gives three words.
    QStringList words = entry.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    bool placed = false;
    for (QString& word : words) {
        if (word.contains(QLatin1String("%s"))) {
            word.replace(QLatin1String("%s"), url);
            placed = true;
        }
    }
    // An entry of blanks alone stays empty; appending here would make the URL itself the program.
    if (!words.isEmpty() && !placed)
        words.append(url);
    return words;
}

QStringList DesktopBrowserCommand(const QString& mimeType, const QString& url)
{
    DESKTOP_ENTRY entry;
    const QString file = DesktopFileForMimeType(mimeType);
    if (file.isEmpty() || !ReadDesktopEntry(file, entry))
        return {};
    return ExpandDesktopExec(entry, url);
}

// The command with its program as a path, or empty when the program is not there.
QStringList Runnable(QStringList command)
{
    const QString program = ExecutableOfArguments(command);
    if (program.isEmpty())
        return {};
    command.first() = program;
    return command;
}

} // namespace

QStringList BrowserCommandFor(const QUrl& url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    for (const QString& entry : qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const QStringList command = Runnable(EnvironmentBrowserCommand(entry, address)); !command.isEmpty())
            return command;
    }
    for (const char* type : {"x-scheme-handler/http", "text/html"}) {
        if (const QStringList command = Runnable(DesktopBrowserCommand(QLatin1String(type), address));
            !command.isEmpty())
            return command;
    }
    return {};
}
