#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A real folder (not a link) of this user that no one else may enter or list.
bool IsPrivateFolder(const QString& folder)
{
    struct stat info;
    if (folder.isEmpty() || lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// The canonical form of path, or of the nearest existing folder above it with the missing rest appended.
// A dangling link counts as existing and so resolves to nothing: writing through it would land elsewhere.
QString ResolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash <= 0)
            return {};
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

} // namespace

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString CommonDataFolder()
{
    QString folder = qEnvironmentVariable("QVN4_DATA");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quilvane2";
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return QDir::cleanPath(folder);
}

QString JoinPath(const QString& folder, const QString& name)
{
    QString tail = name;
    tail.replace('\\', '/');
    if (folder.isEmpty())
        return tail;
    if (!tail.startsWith('/'))
        tail.prepend('/');
    QString head = folder;
    while (head.endsWith('/'))
        head.chop(1);
    return head + tail;
}

QString UserRuntimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(xdg))
        return QDir::cleanPath(xdg);
    const QString own = QDir::tempPath() + QStringLiteral("/quilvane2-%1").arg(geteuid());
    mkdir(QFile::encodeName(own).constData(), 0700);
    return IsPrivateFolder(own) ? own : QString();
}

std::optional<QString> NameInsideFolder(const QString& folder, const QString& path)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString target = ResolvedPath(path);
    if (base.isEmpty() || target.isEmpty())
        return std::nullopt;
    const QString prefix = base.endsWith('/') ? base : base + '/';
    if (!target.startsWith(prefix) || target.size() == prefix.size())
        return std::nullopt;
    return QString(target.mid(prefix.size() - 1)).replace('/', '\\');
}
