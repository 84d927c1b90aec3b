#pragma once
// The built-in web server as the main window drives it; the program installs the real one, which lives in
// a higher layer.
#include "platform/WinTypes.h"

#include <QString>

class CQuilvaneButton;

class IWebInterface
{
public:
    virtual ~IWebInterface() = default;
    // Serves "host:port/path"; 0, else the error code of the failed open (nothing then runs).
    virtual DWORD Start(const QString& strHost, const QString& strPort, const QString& strPath) = 0;
    // Why the last Start failed, in the system's words ("Address already in use").
    virtual QString StartErrorText() const = 0;
    // Ends the server's threads and closes it; waits for nothing the user-interface thread must do.
    virtual DWORD Stop() = 0;
    // A state button became current (bState TRUE) or stopped being so: browsers waiting for state changes
    // are told. 0 when passed on, -1 for another object or while the server does not run.
    virtual int NotifyStateChange(CQuilvaneButton* object, BOOL bState) = 0;
};
