/*
 * Explains a failed open of a device node: NodeAccessError finds the permission error, NodeGroup
 * the owning group, and DevicePermissionText makes the advice from both.
 */
#include "app/DevicePermission.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

int NodeAccessError(const QString& node)
{
    const QByteArray native = QFile::encodeName(node);
    // As the open would be checked: by the effective user and groups.
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    // A missing node gives ENOENT and so 0, which leads to an empty advice text.
    return errno == EACCES || errno == EPERM ? errno : 0;
}

QString NodeGroup(const QString& node)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(node).constData(), &info) != 0)
        return QString();
    // A group id without a name gives null. The name lies in storage the library reuses, so it is
    // copied at once.
    const struct group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

QString DevicePermissionText(const QString& node, int error, const QString& group)
{
    if (error != EACCES && error != EPERM)
        return QString();
    QString text = QStringLiteral("\nNo permission to open %1.").arg(node);
    // A group such as "dialout" is worth joining; root's group or an unknown one leads to the udev
    // advice.
    if (!group.isEmpty() && group != QLatin1String("root"))
        text += QStringLiteral(" Add your user to the group \"%1\" (sudo adduser $USER %1) and log in again.").arg(group);
    else
        text += QStringLiteral(" Give your user access to it (a udev rule with TAG+=\"uaccess\", as the program's "
                               "70-quilvane2.rules does for its USB interfaces).");
    return text;
}
