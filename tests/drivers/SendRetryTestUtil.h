#pragma once
// For the tests of a driver worker's retries: a script of the sends a stand-in transport refuses, with a log
// of what it saw, and a fake clock that only the test moves.
#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "fakes/FakeClock.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string HexOf(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// What a stand-in transport does with each send, and what it saw: each try (by its name, else its hex), and
// "upload" for each upload the worker took.
class CSendScript
{
public:
    void Name(const QByteArray& bytes, const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        m_names[bytes] = name;
    }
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
        const auto named = m_names.find(bytes);
        m_events.push_back(named == m_names.end() ? HexOf(bytes) : named->second);
        auto found = m_refusals.find(bytes);
        if (found == m_refusals.end() || found->second.nTimes == 0)
            return 0;
        if (found->second.nTimes > 0)
            --found->second.nTimes;
        return found->second.error;
    }
    // Forgets the events so far.
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    void LogUpload()
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back("upload");
    }
    // The events, space-separated.
    std::string Story() const
    {
        std::lock_guard lock(m_mutex);
        std::string story;
        for (const std::string& event : m_events)
            story += (story.empty() ? "" : " ") + event;
        return story;
    }

private:
    struct Refusal {
        DWORD error = 0;
        int nTimes = 0;
    };
    mutable std::mutex m_mutex;
    std::map<QByteArray, Refusal> m_refusals;
    std::map<QByteArray, std::string> m_names;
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

// Devices A, B and C sending through one driver on a stand-in transport (a CSendScript named script, a
// constructor of clock, timer service and the time each try takes), on a clock the test moves. A's signal and
// button are the test's to destroy; the driver goes first.
template <class Driver> struct TRetryRig {
    static constexpr DWORD kTryMs = 2000; // a silent device's time-outs
    using SetBytes = int (CIRSignal::*)(const BYTE*, int);

    // codes: the signals' bytes for A, B and C, as the transport gets them.
    TRetryRig(int nType, SetBytes setBytes, const std::array<QByteArray, 3>& codes) : codeA(codes[0])
    {
        slot.Type = DWORD(nType);
        slot.RXMode = 1;
        EXPECT_EQ(driver.Open(&slot), 0u);
        driver.SetReceiveWindow(&window);
        CIRSignal* const sigs[] = {sigA.get(), &sigB, &sigC};
        for (size_t k = 0; k < codes.size(); ++k) {
            (sigs[k]->*setBytes)(reinterpret_cast<const BYTE*>(codes[k].constData()), int(codes[k].size()));
            driver.script.Name(codes[k], std::string(1, char('A' + k)));
        }
    }
    void Queue(FakeDevice& dev, CIRSignal& sig, CHoldOwner* owner = nullptr)
    {
        EXPECT_EQ(driver.SendSignal(&dev, owner, &sig, 0, 0, false, -1, 0, 0), 0);
    }
    // Gives A, B and C their buffers in the order named (the first the lowest index), each by a send that
    // goes through; the script then forgets those sends.
    void OrderBuffers(const std::string& order)
    {
        for (const char name : order) {
            Queue(Device(name), Signal(name));
            EXPECT_TRUE(DriveUntil(clock, [&] { return Pending() == 0; })) << name;
        }
        driver.script.Forget();
    }
    // The others' names as they go after A's failed try: highest index first.
    static std::string OthersAfterA(const std::string& order)
    {
        std::string others;
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            others += *it == 'A' ? "" : std::string(1, *it) + ' ';
        return others;
    }
    FakeDevice& Device(char name) { return name == 'A' ? a : name == 'B' ? b : c; }
    CIRSignal& Signal(char name) { return name == 'A' ? *sigA : name == 'B' ? sigB : sigC; }
    // A's first try is under way: it lasts until the clock moves on.
    void StartTryingA(DWORD error, int nRefusals = -1)
    {
        driver.script.Refuse(codeA, error, nRefusals);
        Queue(a, *sigA, buttonA.get());
        EXPECT_TRUE(DriveUntil(clock, [&] { return !driver.script.Story().empty(); }));
    }
    int Pending() const { return sigA->GetPendingSends() + sigB.GetPendingSends() + sigC.GetPendingSends(); }
    // Destroys A's signal or button; the time of the clock that took.
    DWORD DestroyA(bool bButton)
    {
        return ClockTimeOf(
            clock, [&] { bButton ? buttonA.reset() : sigA.reset(); }, [&] { driver.Close(); });
    }

    const QByteArray codeA;
    CFakeClock clock;
    DONGLE_SLOT slot;
    CMessageRecorder window;
    FakeDevice a, b, c;
    std::unique_ptr<CIRSignal> sigA = std::make_unique<CIRSignal>();
    std::unique_ptr<FakeButton> buttonA = std::make_unique<FakeButton>();
    CIRSignal sigB, sigC;
    Driver driver{clock, &clock, kTryMs};
};
