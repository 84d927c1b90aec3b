#include "drivers/OneShotTimer.h"

COneShotTimer::COneShotTimer(ITimerService& service, std::mutex& csTimers, int* pRunning,
                             std::function<void()> onExpired)
    : m_service(service), m_csTimers(csTimers), m_pRunning(pRunning), m_onExpired(std::move(onExpired))
{
}

COneShotTimer::~COneShotTimer()
{
    CancelWait();
}

void COneShotTimer::Arm(int ms)
{
    CancelWait();
    std::lock_guard lock(m_csTimers);
    const unsigned nGeneration = ++m_nGeneration;
    // Added under the lock: a callback that fires at once waits here until the handle is stored.
    m_hTimer = m_service.Add(std::chrono::milliseconds(ms), [this, nGeneration] { OnExpiry(nGeneration); });
    if (m_pRunning)
        ++*m_pRunning;
}

void COneShotTimer::CancelWait()
{
    ITimerService::TimerId hOld = 0;
    {
        std::lock_guard lock(m_csTimers);
        hOld = TakeLocked();
    }
    if (hOld)
        m_service.Cancel(hOld);
}

bool COneShotTimer::IsRunning() const
{
    std::lock_guard lock(m_csTimers);
    return IsRunningLocked();
}

ITimerService::TimerId COneShotTimer::TakeLocked()
{
    const ITimerService::TimerId hOld = m_hTimer;
    ++m_nGeneration;
    if (hOld) {
        m_hTimer = 0;
        if (m_pRunning)
            --*m_pRunning;
    }
    return hOld;
}

void COneShotTimer::OnExpiry(unsigned nGeneration)
{
    std::function<void()> onExpired;
    {
        std::lock_guard lock(m_csTimers);
        if (nGeneration != m_nGeneration)
            return;
        TakeLocked();
        onExpired = m_onExpired; // once the lock is gone this timer may be deleted: its handle is taken
    }
    // Outside the lock: whoever waits for the expiry looks at the timers at once.
    if (onExpired)
        onExpired();
}
