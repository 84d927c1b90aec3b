/*
 * Runs the program as a child process on a given X display, with its environment and output files
 * fixed in the constructor. SetVariable can still change that environment before Start; afterwards
 * WaitForEnd and ErrorOutput tell how the run went. A run still going when the object is destroyed
 * is ended there.
 */
#include "ProgramRun.h"

#include "XDesktop.h"
#include "support/ProgramEnvironment.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/prctl.h>

namespace
{
constexpr int kTermWaitMs = 15000;
}

CProgramRun::CProgramRun(const QString& display, const QString& folder, const QString& busAddress)
    : m_folder(folder)
{
    QProcessEnvironment env = ProgramEnvironmentIn(QDir(folder));
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_DATA_HOME", Path("home/share"));
    env.insert("XDG_CONFIG_HOME", Path("home/config"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    m_process.setProcessEnvironment(env);
    // A test ended by its time limit leaves nothing running.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Append keeps the output of earlier starts in the same folder, so ErrorOutput returns the
    // text of them all.
    m_process.setStandardOutputFile(Path("stdout.txt"), QIODevice::Append);
    m_process.setStandardErrorFile(Path("stderr.txt"), QIODevice::Append);
}

// A run the test left open is ended as the session's end would end it; one that does not end is killed.
CProgramRun::~CProgramRun()
{
    if (!IsRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kTermWaitMs))
        m_process.kill();
    m_process.waitForFinished(CXDesktop::kWaitMs);
}

void CProgramRun::SetVariable(const QString& name, const QString& value)
{
    // processEnvironment returns a copy, so the changed one has to be set again.
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

bool CProgramRun::Start()
{
    m_process.start(QStringLiteral(QVN4_PROGRAM), {});
    return m_process.waitForStarted(CXDesktop::kWaitMs);
}

int CProgramRun::WaitForEnd(int timeoutMs)
{
    // waitForFinished also returns false for a process that has already ended; without the
    // IsRunning test such a run would give -1 instead of its exit code.
    if (IsRunning() && !m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString CProgramRun::ErrorOutput() const
{
    QFile file(Path("stderr.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString CProgramRun::Path(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

void CProgramRun::Terminate()
{
    m_process.terminate();
}

void CProgramRun::Signal(int signalNumber)
{
    // Without a process processId is 0, and kill with pid 0 would signal the test's own process
    // group.
    if (IsRunning())
        ::kill(pid_t(m_process.processId()), signalNumber);
}
