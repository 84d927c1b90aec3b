#pragma once
// The wake-up timer for stand-by: a timerfd on the real-time alarm clock, which wakes a suspended machine,
// when the process may use it (CAP_WAKE_ALARM); else on the plain real-time clock, which fires at resume.
#include "app/Scheduler.h"

class CWakeTimer : public IWakeTimer
{
public:
    CWakeTimer() = default;
    ~CWakeTimer() override;
    CWakeTimer(const CWakeTimer&) = delete;
    CWakeTimer& operator=(const CWakeTimer&) = delete;

    bool Arm(qint64 utcSeconds) override;
    void Cancel() override;
    bool IsArmed() const { return m_fd >= 0; }
    // Whether the armed timer can wake the machine.
    bool WakesMachine() const { return m_bAlarm; }
    // The armed instant as the kernel holds it, seconds since 1970 UTC; 0 when not armed.
    qint64 ArmedAt() const;

private:
    int m_fd = -1;
    bool m_bAlarm = false;
};
