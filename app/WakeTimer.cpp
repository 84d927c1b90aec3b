/*
 * Holds at most one timer descriptor: arming closes the old one first, and a failure at either
 * step leaves the timer unarmed.
 */
#include "app/WakeTimer.h"

#include "platform/RealTimeTimer.h"

#include <sys/timerfd.h>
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
    if (!ArmTimerFdAt(m_fd, utcSeconds)) {
        Cancel();
        return false;
    }
    return true;
}

void CWakeTimer::Cancel()
{
    if (m_fd >= 0)
        close(m_fd);
    // With -1 stored, a repeated Cancel, such as the destructor's, closes nothing a second time.
    m_fd = -1;
    m_bAlarm = false;
}

qint64 CWakeTimer::ArmedAt() const
{
    return TimerFdArmedAt(m_fd);
}
