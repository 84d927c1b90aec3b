#pragma once
// A clock on which the waits of a driver pass at once: each moves the time on and sleeps a moment, so a
// round of a worker takes a fraction of a millisecond.
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

class QuickClock : public IClock
{
public:
    DWORD GetTickCount() override { return m_now; }
    void Sleep(DWORD ms) override { WaitFor(ms, nullptr); }
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override
    {
        if (pWake && pWake->Take())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        m_now += ms == kWaitForever ? 10 : std::max<DWORD>(ms, 1);
        return false;
    }

private:
    std::atomic<DWORD> m_now{1000};
};
