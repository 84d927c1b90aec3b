#pragma once
// The application shell on the desktop: Qt message boxes and file dialog, the system beep, detached
// processes. While the program is ending (ProgramEnd.h) no box or prompt is shown: each answers as cancelled.
#include "app/AppShell.h"

// A box that reports a failure says it on stderr too, for a program started from a terminal or a service:
// one line, "Quilvane2: <caption>: <text>".
void EchoFailureToStderr(const QString& text, const QString& caption);

class CDesktopShell : public IAppShell
{
public:
    void MessageBox(const QString& text, const QString& caption, MsgIcon icon, int autoCloseMs = 0) override;
    QString PickConfigFile(const QString& dataFolder) override;
    void Beep() override;
    bool StartProcess(const QString& program, const QStringList& arguments) override;
    bool ReplaceProcess(const QString& program, const QStringList& arguments) override;
};
