#pragma once
// An icon in the desktop's notification area. The program uses the desktop's tray (SystemTrayIcon.h), tests
// a fake. Clicks on the icon come back as a numbered message to the window that added it, as the shell
// reports them: wParam the icon id, lParam the mouse message (WM_LBUTTONUP for a left click).
#include "platform/WinTypes.h"

#include <QIcon>
#include <QString>

class CMessageTarget;

class ITrayIcon
{
public:
    virtual ~ITrayIcon() = default;
    // Shows the icon with its tip; clicks are posted to window as callbackMessage. False when the desktop
    // has no notification area or refused the icon.
    virtual bool Add(CMessageTarget* window, UINT iconId, UINT callbackMessage, const QIcon& icon,
                     const QString& tip) = 0;
    // Takes the icon away again; nothing when it is not shown.
    virtual void Delete() = 0;
};
