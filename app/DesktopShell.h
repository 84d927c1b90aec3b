#pragma once
// The application shell on the desktop: Qt message boxes and file dialog, the system beep, detached
// processes.
#include "app/AppShell.h"

class CDesktopShell : public IAppShell
{
public:
    void MessageBox(const QString& text, const QString& caption, MsgIcon icon, int autoCloseMs = 0) override;
    QString PickConfigFile(const QString& dataFolder) override;
    void Beep() override;
    bool StartProcess(const QString& program, const QStringList& arguments) override;
};
