#pragma once
// For the tests of a driver worker's retries: a script of the sends a stand-in transport refuses, with a log
// of what it saw, and a fake clock that only the test moves.
#include "DriverTestUtil.h"
#include "fakes/FakeClock.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string HexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// What a stand-in transport does with each send, and what it saw: the hex of each try, and "upload" for
// each upload the worker took.
class CSendScript
{
public:
    // The next nTimes tries of these bytes fail with error (nTimes -1: every try).
    void Refuse(const QByteArray& bytes, DWORD error, int nTimes = -1)
    {
        std::lock_guard lock(m_mutex);
        m_refusals[bytes] = {error, nTimes};
    }
    // Logs a try of bytes; 0 when it goes through, else the error it fails with.
    DWORD Try(const QByteArray& bytes)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(HexOf(bytes));
        auto found = m_refusals.find(bytes);
        if (found == m_refusals.end() || found->second.nTimes == 0)
            return 0;
        if (found->second.nTimes > 0)
            --found->second.nTimes;
        return found->second.error;
    }
    void LogUpload()
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back("upload");
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    struct Refusal {
        DWORD error = 0;
        int nTimes = 0;
    };
    mutable std::mutex m_mutex;
    std::map<QByteArray, Refusal> m_refusals;
    std::vector<std::string> m_events;
};

// Moves the clock on 10 ms at a time until done() holds or capMs have passed; done()'s last answer.
inline bool DriveUntil(CFakeClock& clock, const std::function<bool()>& done, DWORD capMs = 120000)
{
    for (DWORD t = 0; t < capMs && !done(); t += 10)
        clock.Sleep(10);
    return done();
}

// Runs destroy() on a thread of its own and gives the time of the clock it took. Nothing moves the clock
// meanwhile, so a destroy that waits for the worker's time-outs cannot return: after a while the clock is
// moved on until it does, and failing that release() must make the worker let go.
inline DWORD ClockTimeOf(CFakeClock& clock, const std::function<void()>& destroy, const std::function<void()>& release)
{
    const DWORD start = clock.GetTickCount();
    std::atomic<bool> done{false};
    std::atomic<DWORD> end{0};
    std::thread destroying([&] {
        destroy();
        end = clock.GetTickCount();
        done = true;
    });
    // Only how long to wait before moving the clock; a destroy that needs no time returns at once.
    const auto returned = [&] { return done.load(); };
    if (!PumpUntil(returned, std::chrono::seconds(5)) && !DriveUntil(clock, returned))
        release();
    destroying.join();
    return end - start;
}
