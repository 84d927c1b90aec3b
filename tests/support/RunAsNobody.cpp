/*
 * Forks the test process, has the child give up root and execute the same binary again for one
 * test, while the parent polls for the exit status under a time limit. If the exec fails, the
 * child calls the fallback in place and turns its answer into exit code 0 or 1.
 */
#include "support/RunAsNobody.h"

#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr uid_t kNobody = 65534;
constexpr int kLimitMs = 60000;

int WaitWithLimit(pid_t child)
{
    const QDeadlineTimer deadline(kLimitMs);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the run as nobody did not end within %d ms: killed\n", kLimitMs);
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        QThread::msleep(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int RunTestAsNobody(const char* filter, const char* variable, const QByteArray& value,
                    const std::function<bool()>& fallback)
{
    const QByteArray filterArgument = QByteArray("--gtest_filter=") + filter;
    // Buffered output would be copied by the fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The groups go first, since after setuid the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        ::setenv(variable, value.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl("/proc/self/exe", "test-as-nobody", filterArgument.constData(), static_cast<char*>(nullptr));
        // execl returns only when it failed.
        const bool passed = fallback();
        std::fflush(nullptr);
        ::_exit(passed ? 0 : 1);
    }
    return WaitWithLimit(child);
}
