#pragma once
// The real program in a process of its own on the test's desktop, with its own data folder, settings file,
// runtime folder and session bus address, so that runs side by side share nothing. What it writes to
// stdout and stderr is kept in files of its folder.
#include <QProcess>
#include <QString>

class CProgramRun
{
public:
    CProgramRun(const QString& display, const QString& folder, const QString& busAddress);
    ~CProgramRun();
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    // A variable of the program's environment, for the next start.
    void SetVariable(const QString& name, const QString& value);
    bool Start();
    qint64 ProcessId() const { return m_process.processId(); }
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the end; the exit status, -1 when it did not end or ended by a signal.
    int WaitForEnd(int timeoutMs);
    QString ErrorOutput() const;
    QString Path(const QString& name) const;
    // Asks the program to end, as the session's end does (SIGTERM).
    void Terminate();
    // Sends the program a signal, as Ctrl+C in its terminal does with SIGINT.
    void Signal(int signalNumber);

private:
    QString m_folder;
    QProcess m_process;
};
