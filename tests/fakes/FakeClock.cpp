/*
 * Keeps the time in m_now and the timers in a map ordered by due time. Advance runs the due timers
 * first and then pokes the listed wake events, so that waiters recheck their deadlines against the
 * new time. AdvanceTimers drops m_mutex around a callback, which may therefore call Add, Cancel or
 * GetTickCount; it must not call Advance or Sleep, which would lock m_advance a second time.
 */
#include "fakes/FakeClock.h"

#include <algorithm>

DWORD CFakeClock::GetTickCount()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void CFakeClock::Sleep(DWORD ms)
{
    ++m_nSleeps;
    Advance(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

ITimerService::TimerId CFakeClock::Add(std::chrono::milliseconds delay, Callback callback)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    m_timers.emplace(m_now + DWORD(delay.count()), std::make_pair(id, std::move(callback)));
    return id;
}

bool CFakeClock::Cancel(TimerId id)
{
    std::unique_lock lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.first == id) {
            m_timers.erase(it);
            return true;
        }
    }
    // Ids start at 1 and m_running is 0 between callbacks, so this returns at once unless this
    // very timer is running. A callback cancelling itself skips the wait, which could not end.
    if (m_runner != std::this_thread::get_id())
        m_callbackDone.wait(lock, [&] { return m_running != id; });
    return false;
}

bool CFakeClock::WaitFor(DWORD ms, CWakeEvent* pWake)
{
    if (!pWake)
        return IClock::WaitFor(ms, pWake);
    ++m_nEventWaits;
    {
        std::lock_guard lock(m_waiters);
        m_waiting.insert(pWake);
    }
    const DWORD start = GetTickCount();
    const DWORD n = std::max<DWORD>(ms, 1);
    const bool bWoken = pWake->Wait(std::chrono::steady_clock::time_point::max(),
                                    [&] { return ms != kWaitForever && GetTickCount() - start >= n; });
    std::lock_guard lock(m_waiters);
    m_waiting.erase(pWake);
    return bWoken;
}

void CFakeClock::Advance(DWORD ms)
{
    AdvanceTimers(ms);
    std::lock_guard lock(m_waiters);
    for (CWakeEvent* pWake : m_waiting)
        pWake->Poke();
}

void CFakeClock::AdvanceTimers(DWORD ms)
{
    std::lock_guard advancing(m_advance);
    std::unique_lock lock(m_mutex);
    const DWORD target = m_now + ms;
    for (;;) {
        // Looked up afresh each round, so timers added by callbacks count too: from 1000,
        // Advance(100) runs a 30 ms timer that re-adds itself at 1030, 1060 and 1090, then ends at
        // 1100.
        auto first = m_timers.begin();
        if (first == m_timers.end() || first->first > target)
            break;
        m_now = first->first;
        auto [id, callback] = std::move(first->second);
        m_timers.erase(first);
        m_running = id;
        m_runner = std::this_thread::get_id();
        lock.unlock();
        callback();
        lock.lock();
        m_running = 0;
        m_runner = {};
        m_callbackDone.notify_all();
    }
    m_now = target;
}

int CFakeClock::PendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return int(m_timers.size());
}
