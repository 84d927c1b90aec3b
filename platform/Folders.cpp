#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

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
