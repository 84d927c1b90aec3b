/*
 * Pins down what the driver base class does by itself and the two services around it: lamp
 * messages posted to a registered window, and the millisecond wait. The lamp test posts from two
 * threads and pumps Qt events until the recording window has its entries. The wait tests mostly
 * run on a clock that moves only when slept on, so elapsed times and sleep counts are exact; the
 * rest use the system clock.
 */
#include "drivers/Base_IO.h"

#include "SendQueueTestUtil.h"
#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

// Operations a driver does not support keep these results; callers rely on them.
TEST(Base_IO, DefaultResults)
{
    CBase_IO driver;
    DONGLE_SLOT slot;
    CIRSignal sig;
    FakeDevice dev;
    FakeButton button;
    DEV_BROADCAST_DEVICEINTERFACE notice;
    notice.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // Arbitrary marker values: GetRepeatPart must return 0 and leave both outputs untouched.
    int repeat = 17, segment = 18;

    EXPECT_EQ(driver.OnDeviceChange(DBT_DEVICEARRIVAL, &notice), 1);
    EXPECT_EQ(driver.Open(&slot), 0u);
    EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
    EXPECT_EQ(driver.SetReceiveWindow(nullptr), nullptr);
    EXPECT_EQ(driver.StartLearn(&sig, 1), 0);
    EXPECT_EQ(driver.GetLearnProgress(), 0);
    driver.EndLearn();
    EXPECT_EQ(driver.GetTimeBase(), 1);
    EXPECT_EQ(driver.GetZoneCount(), 0);
    EXPECT_EQ(driver.IsZoneUsable(3), 1);
    EXPECT_EQ(driver.GetCarrier(1), 0);
    EXPECT_EQ(driver.GetRepeatPart(&sig, &repeat, &segment), 0);
    EXPECT_EQ(repeat, 17);
    EXPECT_EQ(segment, 18);
    driver.BeginRepeat(&sig);
    driver.WaitRepeatGap();
    EXPECT_EQ(driver.SendSignal(&dev, &button, &sig, 4, 0, 1, -2, 0, 0), 0);
    EXPECT_EQ(sig.GetPendingSends(), 0) << "the base queues nothing";
    EXPECT_EQ(driver.RemoveDevice(&dev), -1);
    EXPECT_EQ(driver.Close(), 0u);
}

class LampWindow : public CMessageTarget
{
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam});
        return 0;
    }
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> received;
};

// Delivers posted events on the calling thread in rounds of at least 1 ms, so the real time spent
// can exceed the count.
void PumpFor(int ms)
{
    for (int i = 0; i < ms; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

TEST(Base_IO, LampsReachTheRegisteredWindowOnly)
{
    PostFlashIndicator(kSendLamp, 5); // no window yet: dropped
    LampWindow window;
    SetFlashIndicatorWindow(&window);
    std::thread worker([] {
        PostFlashIndicator(kSendLamp, 10000);
        PostFlashIndicator(kReceiveLamp, 0);
    });
    // Both posts are made once the thread is joined; the loop below only waits for delivery and
    // gives up after 2000 rounds.
    worker.join();
    for (int i = 0; i < 2000 && window.received.size() < 2; ++i)
        PumpFor(1);
    // Unregistering comes before the last post, and the pump after it gives a wrongly delivered
    // message time to show up in the comparison.
    SetFlashIndicatorWindow(nullptr);
    PostFlashIndicator(kSendLamp, 10);
    PumpFor(20);
    EXPECT_EQ(window.received,
              (std::vector<LampWindow::Entry>{{UM_FLASH_INDICATOR, 0, 10000}, {UM_FLASH_INDICATOR, 1, 0}}));
    EXPECT_EQ(UM_FLASH_INDICATOR, 0x411u);
}

// A clock whose every sleep moves it on by a fixed step.
class SteppingClock : public IClock
{
public:
    explicit SteppingClock(DWORD start, DWORD step) : now(start), step(step) {}
    DWORD GetTickCount() override { return now; }
    void Sleep(DWORD ms) override
    {
        EXPECT_EQ(ms, 1u) << "the wait sleeps 1 ms at a time";
        ++sleeps;
        // Unsigned arithmetic wraps here: from 0xFFFFFFFA in steps of 4 the clock reads
        // 0xFFFFFFFE, 2, 6, which is 4, 8, 12 ms elapsed, so a wait of 10 ends at the third sleep.
        now += step;
    }
    DWORD now;
    DWORD step;
    int sleeps = 0;
};

TEST(Base_IO, WaitMillisecondsSleepsUntilTheClockHasMovedOn)
{
    struct Case {
        DWORD n;
        DWORD start;
        DWORD step;
        DWORD elapsed;
        int sleeps;
    };
    const Case cases[] = {
        {0, 100, 1, 1, 1},          // at least one sleep
        {5, 100, 1, 5, 5},          //
        {5, 100, 3, 6, 2},          // a coarse clock overshoots
        {10, 0xFFFFFFFA, 4, 12, 3}, // across the tick count's wrap
        {60, 0, 0x100, 0x100, 1},   // a sleep that took much longer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " step " << c.step);
        SteppingClock clock(c.start, c.step);
        EXPECT_EQ(WaitMilliseconds(c.n, clock), c.elapsed);
        EXPECT_EQ(clock.sleeps, c.sleeps);
    }
    EXPECT_GE(WaitMilliseconds(2), 2u) << "the system clock";
}

// However long the wait was to last, its wake event ends it: set before the wait or during it.
TEST(Base_IO, AWakeEventEndsTheWait)
{
    CWakeEvent wake;
    // The event stays set until a wait takes it, so the endless wait below returns although nobody
    // sets it later.
    wake.Set();
    WaitMilliseconds(kWaitForever, SystemClock(), &wake);
    // The thread may set the event before or after the wait begins; a lost wake in either order
    // would hang the test.
    std::thread waker([&] { wake.Set(); });
    WaitMilliseconds(kWaitForever, SystemClock(), &wake);
    waker.join();
    EXPECT_GE(WaitMilliseconds(3, SystemClock(), &wake), 3u) << "taken by the wait it ended: this one runs out";
    SteppingClock clock(100, 1);
    wake.Set();
    // The event is already set, so the wait returns before its first sleep and 0 ms have passed.
    EXPECT_EQ(WaitMilliseconds(60, clock, &wake), 0u) << "a clock that can only sleep looks at it first";
    EXPECT_EQ(clock.sleeps, 0);
}

} // namespace
