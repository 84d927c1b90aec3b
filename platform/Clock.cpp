/*
 * Wakes and times waiting threads. A CWakeEvent holds one flag under a mutex: Set raises it, and
 * whichever Take or Wait sees it first clears it, so one Set ends at most one wait.
 * IClock::WaitFor polls that flag between sleeps, while the system clock hands the wait to the
 * event's condition variable.
 */
#include "platform/Clock.h"

#include <thread>

// The waiter is woken once the lock is free: woken under it, it would block on the lock at once and need
// a second wake-up.
void CWakeEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_bSet = true;
    }
    m_changed.notify_all();
}

bool CWakeEvent::Take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_bSet, false);
}

bool CWakeEvent::Wait(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    std::unique_lock lock(m_mutex);
    const auto ended = [&] { return m_bSet || (done && done()); };
    if (deadline == std::chrono::steady_clock::time_point::max())
        m_changed.wait(lock, ended);
    else
        m_changed.wait_until(lock, deadline, ended);
    return std::exchange(m_bSet, false);
}

void CWakeEvent::Poke()
{
    // Under the lock, the notice cannot fall between a waiter's check of done() and its going to
    // sleep, where it would be lost.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

bool IClock::WaitFor(DWORD ms, CWakeEvent* pWake)
{
    const DWORD start = GetTickCount();
    do {
        if (pWake && pWake->Take())
            return true;
        // Runs at least once, even for 0 ms. The unsigned difference survives a wrap: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        Sleep(1);
    } while (ms == kWaitForever || GetTickCount() - start < ms);
    // Catches a Set made during the last sleep.
    return pWake && pWake->Take();
}

namespace
{

class CSystemClock : public IClock
{
public:
    DWORD GetTickCount() override
    {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
        return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // One wait on a condition variable, however long.
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override
    {
        using namespace std::chrono;
        const DWORD n = std::max<DWORD>(ms, 1);
        if (!pWake) {
            Sleep(n);
            return false;
        }
        return pWake->Wait(ms == kWaitForever ? steady_clock::time_point::max()
                                              : steady_clock::now() + milliseconds(n));
    }
};

} // namespace

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}
