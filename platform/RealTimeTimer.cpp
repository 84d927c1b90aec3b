/*
 * Arms a timer descriptor at a wall-clock second and reads that instant back from the time left.
 */
#include "platform/RealTimeTimer.h"

#include <sys/timerfd.h>
#include <time.h>

namespace
{
constexpr qint64 kSecondNs = 1000000000;
} // namespace

bool ArmTimerFdAt(int fd, qint64 utcSeconds, int extraFlags)
{
    itimerspec setting{};
    // A value of 0 disarms the timer instead.
    setting.it_value.tv_sec = time_t(utcSeconds);
    return timerfd_settime(fd, TFD_TIMER_ABSTIME | extraFlags, &setting, nullptr) == 0;
}

qint64 TimerFdArmedAt(int fd)
{
    itimerspec setting{};
    if (fd < 0 || timerfd_gettime(fd, &setting) != 0)
        return 0;
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
        return 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The kernel answers the time left.
    const qint64 ns = qint64(now.tv_nsec) + qint64(setting.it_value.tv_nsec) + kSecondNs / 2;
    // With the clock at 100.7 s and 2.4 s left, ns is 1.6e9, which carries 1: 100 + 2 + 1 = 103.
    return qint64(now.tv_sec) + qint64(setting.it_value.tv_sec) + ns / kSecondNs;
}
