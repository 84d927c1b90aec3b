#include "platform/ProcessPriority.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace
{

int NiceOf(id_t tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    EXPECT_EQ(errno, 0);
    return nice;
}

} // namespace

// Every thread that runs already is raised, so are threads started later; where the system does not allow
// it the call says so and nothing is lowered.
TEST(ProcessPriority, RaisesEveryThreadWhereAllowed)
{
    std::thread worker;
    std::atomic_bool stop{false};
    worker = std::thread([&stop] {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QMap<QString, int> before;
    const QStringList threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : threads)
        before[tid] = NiceOf(tid.toUInt());
    const BOOL raised = RaiseProcessPriority();
    for (const QString& tid : threads) {
        const int after = NiceOf(tid.toUInt());
        EXPECT_LE(after, before[tid]) << tid.toStdString();
        if (raised) {
            EXPECT_LE(after, kAboveNormalNice) << tid.toStdString();
        }
    }
    if (raised) {
        std::thread later([] { EXPECT_LE(getpriority(PRIO_PROCESS, 0), kAboveNormalNice); });
        later.join();
    }
    stop = true;
    worker.join();
}
