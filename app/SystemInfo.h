#pragma once
// What the program asks of the system about itself: error texts and the system's version.
#include "platform/WinTypes.h"

#include <QString>

// The system's text for an error number (errno); empty when the system has none for it.
QString GetSystemErrorText(DWORD code);
// The same for a Windows error code that a platform stand-in reports (WinError.h), so that no bare code is
// shown: "Unknown error <code>" for one that has no counterpart.
QString GetWin32ErrorText(DWORD code);

struct OS_VERSION_INFO {
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
};

// The running kernel's version; FALSE (and zeros) when it cannot be had.
BOOL GetOSVersion(OS_VERSION_INFO* pInfo);
