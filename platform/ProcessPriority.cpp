#include "platform/ProcessPriority.h"

#include <QDir>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Linux keeps a nice value per thread; a thread is named by its id under /proc/self/task.
bool RaiseThread(id_t tid)
{
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return false;
    return current <= kAboveNormalNice || ::setpriority(PRIO_PROCESS, tid, kAboveNormalNice) == 0;
}

} // namespace

BOOL RaiseProcessPriority()
{
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool bAll = !threads.isEmpty();
    for (const QString& name : threads)
        bAll = RaiseThread(name.toUInt()) && bAll;
    return bAll;
}

void RaiseThreadPriority()
{
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1);
}
