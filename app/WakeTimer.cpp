#include "app/WakeTimer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

CWakeTimer::~CWakeTimer()
{
    Cancel();
}

bool CWakeTimer::Arm(qint64 utcSeconds)
{
    Cancel();
    m_bAlarm = true;
    m_fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_fd < 0) {
        m_bAlarm = false;
        m_fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    if (m_fd < 0)
        return false;
    itimerspec setting{};
    setting.it_value.tv_sec = time_t(utcSeconds);
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &setting, nullptr) != 0) {
        Cancel();
        return false;
    }
    return true;
}

void CWakeTimer::Cancel()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_bAlarm = false;
}

qint64 CWakeTimer::ArmedAt() const
{
    itimerspec setting{};
    if (m_fd < 0 || timerfd_gettime(m_fd, &setting) != 0)
        return 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The kernel answers the time left; round to whole seconds.
    return qint64(now.tv_sec) + qint64(setting.it_value.tv_sec) +
           (now.tv_nsec + setting.it_value.tv_nsec >= 500000000 ? 1 : 0);
}
