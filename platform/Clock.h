#pragma once
// Millisecond tick count, sleeping and timed waits, behind an interface so that waits of seconds run at once
// in tests.
#include "platform/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A wait with this many ms has no time limit: only its wake event ends it.
constexpr DWORD kWaitForever = 0xFFFFFFFF;

// What ends a thread's timed wait early. Set from any thread ends the wait in progress, or the next one when
// none is; the wait takes the setting.
class CWakeEvent
{
public:
    void Set();
    // Takes the setting; true when it was set.
    bool Take();
    // Waits until the event is set (taking it: true), the deadline has passed or done() holds (false).
    // done() is asked again whenever Poke is called; time_point::max() has no deadline.
    bool Wait(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done = {});
    // Makes the waiting thread ask its done() again.
    void Poke();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSet = false;
};

class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count, so compare by subtraction.
    virtual DWORD GetTickCount() = 0;
    // Blocks the calling thread for about ms milliseconds.
    virtual void Sleep(DWORD ms) = 0;
    // Blocks until the clock has moved on by at least ms (at least 1; kWaitForever: no limit) or pWake is
    // set; true when pWake ended it. This default suits a clock that can only sleep: 1-ms sleeps, looking at
    // the event between them.
    virtual bool WaitFor(DWORD ms, CWakeEvent* pWake);
};

// The steady clock of the machine; one object shared by every thread.
IClock& SystemClock();
