#pragma once
// A clock and timer service on a time that moves only when told (Advance, or Sleep from any thread). Due
// timers run on the thread that advances, in deadline order; Cancel keeps the real service's contract: it
// waits for a callback running on another thread. A wait with a wake event moves no time: it lasts until the
// event is set or another thread has moved the time on far enough.
#include "platform/Clock.h"
#include "platform/TimerService.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class CFakeClock : public IClock, public ITimerService
{
public:
    DWORD GetTickCount() override;
    // Advances by ms, then gives other threads a moment so that a waiting loop does not spin the machine.
    void Sleep(DWORD ms) override;
    TimerId Add(std::chrono::milliseconds delay, Callback callback) override;
    bool Cancel(TimerId id) override;
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override;

    // Moves the time on by ms, running every timer that falls due on the way.
    void Advance(DWORD ms);
    int PendingTimers() const;
    int SleepCount() const { return m_nSleeps.load(); }
    // Waits begun with a wake event: a worker's passes and wake-ups.
    int EventWaitCount() const { return m_nEventWaits.load(); }

private:
    void AdvanceTimers(DWORD ms);

    std::mutex m_advance; // one advancing thread at a time
    std::mutex m_waiters; // held while a waiter is poked, so it is not unlisted meanwhile
    std::set<CWakeEvent*> m_waiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_callbackDone;
    std::multimap<DWORD, std::pair<TimerId, Callback>> m_timers; // by due time
    DWORD m_now = 1000;
    TimerId m_nextId = 1;
    TimerId m_running = 0;
    std::thread::id m_runner;
    std::atomic<int> m_nSleeps{0};
    std::atomic<int> m_nEventWaits{0};
};
