#pragma once
// What the start-up and shutdown of the application ask of the desktop and of the parts that later layers
// fill in. The program uses the desktop's own (DesktopShell.h), tests their fakes.
#include <QString>
#include <QStringList>

class CDynamicLibrary;

enum class MsgIcon { Stop, Exclamation, Information };

class IAppShell
{
public:
    virtual ~IAppShell() = default;
    // A modal message box without owner and with an OK button. With autoCloseMs above 0 the box closes
    // itself after that long unless the user closed it first.
    virtual void MessageBox(const QString& text, const QString& caption, MsgIcon icon, int autoCloseMs = 0) = 0;
    // The open prompt for a configuration file ("QVN4 Config" files, *.cfg), starting in dataFolder; only
    // an existing file can be confirmed. The chosen path, or empty when cancelled.
    virtual QString PickConfigFile(const QString& dataFolder) = 0;
    // The exclamation beep with which an input is refused.
    virtual void Beep() = 0;
    // Starts program with the arguments as a process of its own, in the current folder and environment,
    // and returns without waiting; FALSE when it could not be started.
    virtual bool StartProcess(const QString& program, const QStringList& arguments) = 0;
    // Runs program with the arguments in place of this process: the same process id, terminal, environment
    // and current folder. Returns only when that could not be done.
    virtual bool ReplaceProcess(const QString& program, const QStringList& arguments) = 0;
};

// The main window as the application runs it.
class IMainWindow
{
public:
    // Destroying the object destroys its window as well.
    virtual ~IMainWindow() = default;
    // Shows the window and returns when it has ended.
    virtual void DoModal() = 0;
    // Back from the tray or the task bar and to the front: a later start of the program asks for this.
    virtual void Restore() = 0;
    // Destroys the window itself; the object lives on.
    virtual void DestroyWindow() = 0;
    // A signal ends the program: the window ends its run in order once the boxes closed for it have returned.
    virtual void EndSession() = 0;
};

// The keystroke engine as the application starts and stops it.
class IKeyEngine
{
public:
    virtual ~IKeyEngine() = default;
    // Binds the key-recording library (null when it is missing: no key recording) and starts the engine's
    // thread.
    virtual void Init(CDynamicLibrary* pKeyRecordLib) = 0;
    // Stops the thread and waits for it.
    virtual void Stop() = 0;
};
