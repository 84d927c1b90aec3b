/*
 * Forks a child that saves 100000 bytes and kills itself from the write hook at the chosen step,
 * while the parent polls for its end.
 */
#include "support/KilledSave.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

DurableStep g_killAt = DurableStep::Created;

} // namespace

bool KilledWhileSaving(const QString& path, DurableStep step)
{
    g_killAt = step;
    const pid_t child = ::fork();
    if (child == 0) {
        SetDurableWriteHook([](DurableStep reached) {
            if (reached == g_killAt)
                ::raise(SIGKILL);
        });
        // Getting past this call means the step was never reached; the normal exit then makes the
        // result false.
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
            // This kill is also a SIGKILL, so the status check below would mistake it for the
            // wanted one.
            return false;
        }
        QThread::msleep(5);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
