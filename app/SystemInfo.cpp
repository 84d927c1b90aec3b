/*
 * Translates error numbers to text and reads the kernel's version; a Windows code goes through a
 * small table to its errno counterpart and then through GetSystemErrorText.
 */
#include "app/SystemInfo.h"

#include "platform/WinError.h"

#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/utsname.h>

QString GetSystemErrorText(DWORD code)
{
    const int error = int(code);
    // The range is tested because a larger code would turn negative as an int. strerrorname_np
    // gives null for an unknown number, where strerror_r would still produce a text.
    if (code > DWORD(INT_MAX) || !strerrorname_np(error))
        return {};
    char buffer[256];
    // This strerror_r returns the text's address, which need not be buffer, so the return value is
    // used.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString GetWin32ErrorText(DWORD code)
{
    struct Counterpart {
        DWORD win32;
        int error;
    };
    static constexpr Counterpart kCounterparts[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},     {ERROR_INVALID_HANDLE, EBADF},
        {ERROR_GEN_FAILURE, EIO},       {ERROR_INVALID_PARAMETER, EINVAL},
    };
    for (const Counterpart& c : kCounterparts) {
        if (c.win32 == code)
            return GetSystemErrorText(DWORD(c.error));
    }
    return QStringLiteral("Unknown error %1").arg(code);
}

BOOL GetOSVersion(OS_VERSION_INFO* pInfo)
{
    *pInfo = OS_VERSION_INFO();
    utsname name;
    if (uname(&name) != 0)
        return false;
    // A release of "1.2.3-x" is cut to "1.2.3" and gives 1 and 2. A missing minor number reads as
    // 0; the major number decides success.
    const QStringList parts = QString::fromLatin1(name.release).section('-', 0, 0).split('.');
    bool ok = false;
    pInfo->dwMajorVersion = parts.value(0).toUInt(&ok);
    pInfo->dwMinorVersion = parts.value(1).toUInt();
    return ok;
}
