/*
 * Looks up a file's display name and icon: a launcher's come from its desktop entry, with the
 * file's own name and type icon filling what the entry leaves out, and other files' from Qt
 * directly.
 */
#include "editors/ShellFileInfo.h"

#include "app/DesktopApps.h"

#include <QFileIconProvider>
#include <QFileInfo>

bool GetShellFileInfo(const QString& path, SHELL_FILE_INFO& info)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return false;
    const QFileIconProvider provider;
    if (file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        DESKTOP_ENTRY entry;
        if (!ReadDesktopEntry(path, entry))
            return false;
        info.displayName = entry.name.isEmpty() ? file.completeBaseName() : entry.name;
        if (QFileInfo(entry.icon).isAbsolute())
            info.icon = QIcon(entry.icon);
        else if (!entry.icon.isEmpty())
            info.icon = QIcon::fromTheme(entry.icon);
        // QIcon::fromTheme gives a null icon for a name the theme lacks.
        if (info.icon.isNull())
            info.icon = provider.icon(file);
        return true;
    }
    info.displayName = file.fileName();
    info.icon = provider.icon(file);
    return true;
}
