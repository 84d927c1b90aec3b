#include "app/SystemInfo.h"

#include <QStringList>
#include <cstring>
#include <sys/utsname.h>

QString GetSystemErrorText(DWORD code)
{
    const int error = int(code);
    if (code > DWORD(INT_MAX) || !strerrorname_np(error))
        return {};
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

BOOL GetOSVersion(OS_VERSION_INFO* pInfo)
{
    *pInfo = OS_VERSION_INFO();
    utsname name;
    if (uname(&name) != 0)
        return false;
    const QStringList parts = QString::fromLatin1(name.release).section('-', 0, 0).split('.');
    bool ok = false;
    pInfo->dwMajorVersion = parts.value(0).toUInt(&ok);
    pInfo->dwMinorVersion = parts.value(1).toUInt();
    return ok;
}
