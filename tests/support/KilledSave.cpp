#include "support/KilledSave.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

SaveKill g_killAt = SaveKill::AfterCreate;
bool g_bArmed = false; // only in the child that is to die

void KillAtStep(DurableStep reached)
{
    const bool bThere = (reached == DurableStep::Created && g_killAt == SaveKill::AfterCreate) ||
                        (reached == DurableStep::Written && g_killAt == SaveKill::AfterWrite) ||
                        (reached == DurableStep::Flushed && g_killAt == SaveKill::AfterFlush);
    if (bThere)
        ::raise(SIGKILL);
}

} // namespace

// The program's libraries call rename through the executable's symbols first.
extern "C" int rename(const char* from, const char* to)
{
    if (g_bArmed && g_killAt == SaveKill::AtRename)
        ::raise(SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

bool KilledWhileSaving(const QString& path, SaveKill at)
{
    g_killAt = at;
    const pid_t child = ::fork();
    if (child == 0) {
        g_bArmed = true;
        SetDurableWriteHook(KillAtStep);
        WriteFileDurably(path, QByteArray(100000, 'n'));
        ::_exit(0);
    }
    if (child < 0)
        return false;
    int status = 0;
    const QDeadlineTimer deadline(10000);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        QThread::msleep(5);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
