/*
 * Tests the queue from which a driver's worker takes its sends: each device has a ring, the worker
 * asks for a ready device, takes its head entry with PeekSignal and ends it with DeviceSent, or
 * hands it back with DeviceFailed. The fixture's tests use a fake clock, so zone holds and device
 * delays run out only when the test advances it. The pending counts of signals and hold owners
 * show which entries the queue still answers for. Real threads come in where a destroy meets a
 * send in progress, and two tests at the end run on real timers. The zone delay and the minimum
 * sleep are globals, so they are put back after each test that changes them.
 */
#include "drivers/SignalSendQueue.h"

#include "SendQueueTestUtil.h"
#include "drivers/IRSignal.h"
#include "fakes/FakeClock.h"
#include "support/BoundedWait.h"
#include "platform/Settings.h"

#include <QList>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace
{

class SendQueue : public ::testing::Test
{
protected:
    SendQueue()
    {
        g_nZoneDelay = 250;
        g_nMinSleep = 60;
    }
    ~SendQueue() override
    {
        g_nZoneDelay = m_nSavedZoneDelay;
        g_nMinSleep = m_nSavedMinSleep;
    }

    // Returns what AddSignal returns: 0 for queued, 1 for refused by a full ring. With wait set, a
    // full ring does not refuse. The fixed values are band 7, segment -2 and repeat 3.
    int Queue(FakeDevice& dev, CIRSignal& sig, int delayMs = 0, CHoldOwner* owner = nullptr, BOOL wait = false)
    {
        return queue.AddSignal(&dev, owner, &sig, delayMs, 7, wait, -2, 3, 0);
    }

    // One worker pass: takes the ready device's head entry and ends it. The signal sent, or null.
    CIRSignal* SendNext(BOOL ok = true)
    {
        const int i = queue.GetNextReadyDevice();
        // Null means only that no device is ready at this clock time; entries may still wait
        // behind a hold or a delay.
        if (i < 0)
            return nullptr;
        // Taking the entry is a step of its own: DeviceSent ends nothing unless PeekSignal has
        // taken it first.
        CIRSignal* sig = queue.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(sig, nullptr) << "a ready device has an entry to take";
        queue.DeviceSent(i, ok);
        return sig;
    }

    // Stops as soon as no device is ready. With entries on several devices, tests set the zone
    // delay to 0 to drain everything while the clock stands still.
    QList<CIRSignal*> SendAll()
    {
        QList<CIRSignal*> sent;
        while (CIRSignal* sig = SendNext())
            sent.append(sig);
        return sent;
    }

    // Initialised before the constructor's body sets the test values, so these hold what was there
    // before.
    const int m_nSavedZoneDelay = g_nZoneDelay;
    const int m_nSavedMinSleep = g_nMinSleep;
    // The clock must be declared before the queue, which keeps its address and cancels its timers
    // on it when destroyed.
    CFakeClock clock;
    CSignalSendQueue queue{&clock};
};

TEST_F(SendQueue, PeekCopiesTheHeadEntryWithTheDevicesZoneAtQueueing)
{
    FakeDevice dev(2);
    FakeButton button;
    CIRSignal sig;
    // The arguments after the signal are delay, band, wait, segment, repeat and zone; each has a
    // value of its own, so a mix-up would show below.
    ASSERT_EQ(queue.AddSignal(&dev, &button, &sig, 35, 38, false, -3, 4, 9), 0);
    EXPECT_EQ(sig.GetPendingSends(), 1);
    EXPECT_EQ(button.GetPendingSends(), 1);

    CHoldOwner* owner = nullptr;
    int delay = 0, segment = 0, repeat = 0, zone = 0;
    BYTE band = 0;
    ASSERT_EQ(queue.GetNextReadyDevice(), 0);
    EXPECT_EQ(queue.PeekSignal(0, &owner, &delay, &band, &segment, &repeat, &zone), &sig);
    EXPECT_EQ(owner, &button);
    EXPECT_EQ(delay, 35);
    EXPECT_EQ(band, 38);
    EXPECT_EQ(segment, -3);
    EXPECT_EQ(repeat, 4);
    EXPECT_EQ(zone, 2) << "the zone argument is not used; the device's own zone is";
    EXPECT_EQ(sig.GetPendingSends(), 1) << "a taken entry stays counted until it is sent";

    queue.DeviceSent(0, true);
    EXPECT_EQ(sig.GetPendingSends(), 0);
    EXPECT_EQ(button.GetPendingSends(), 0);
    EXPECT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(SendQueue, OutOfRangeIndexesAreIgnored)
{
    FakeDevice dev;
    CIRSignal sig;
    Queue(dev, sig);
    // The queue has one device, at index 0, so 1 is the first index past the end.
    for (const int i : {-1, 1, 100}) {
        EXPECT_EQ(queue.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        queue.DeviceSent(i, true);
    }
    EXPECT_EQ(sig.GetPendingSends(), 1);
    EXPECT_EQ(queue.GetNextReadyDevice(), 0) << "nothing was served";
}

// Out-of-range ends name no device, so the device served last stays exempt from its own zone's hold.
TEST_F(SendQueue, AnOutOfRangeEndLeavesTheDeviceServedLast)
{
    FakeDevice dev(1);
    CIRSignal first, second;
    Queue(dev, first);
    Queue(dev, second);
    ASSERT_EQ(SendNext(), &first);
    for (const int i : {-1, 1, 100}) {
        queue.DeviceSent(i, true);
        // The first send holds zone 1 for 250 ms and the clock stands still, so the device is
        // ready only as the one served last. If the bad index were remembered in its place, -1
        // would come back.
        EXPECT_EQ(queue.GetNextReadyDevice(), 0) << i;
    }
    EXPECT_EQ(SendNext(), &second);
}

TEST_F(SendQueue, TheHundredAndFirstSendWithoutWaitIsRefused)
{
    FakeDevice dev, other;
    CIRSignal sig;
    for (int n = 0; n < kSendRingSize; ++n)
        ASSERT_EQ(Queue(dev, sig), 0) << n;
    EXPECT_EQ(Queue(dev, sig), 1);
    EXPECT_EQ(sig.GetPendingSends(), kSendRingSize) << "the refused send counts nothing";
    EXPECT_EQ(Queue(other, sig), 0) << "each device has its own ring";
    EXPECT_EQ(clock.SleepCount(), 0);
    g_nZoneDelay = 0;
    // With the ring's 100 entries and one on the other device, 101 go out; the refused one is not
    // among them.
    EXPECT_EQ(SendAll().size(), kSendRingSize + 1);
}

// A send that would wait for room goes behind the full ring at once, so no caller is held however many
// there are; the ring stays full for a send that does not wait, and the entries go in the order queued.
TEST_F(SendQueue, ASendThatWouldWaitQueuesBehindAFullRingWithoutHoldingTheCaller)
{
    FakeDevice dev;
    CIRSignal inRing, behind, refused;
    for (int n = 0; n < kSendRingSize; ++n)
        ASSERT_EQ(Queue(dev, inRing), 0) << n;
    // 300 more sends, three times what the ring holds, so that a limit on the entries behind it
    // would show.
    constexpr int kBehind = 3 * kSendRingSize;
    for (int n = 0; n < kBehind; ++n)
        ASSERT_EQ(Queue(dev, behind, 0, nullptr, true), 0) << n;
    // Sent without wait, so it is refused although 300 others were let in behind the ring.
    EXPECT_EQ(Queue(dev, refused), 1);
    EXPECT_EQ(clock.SleepCount(), 0) << "nothing waited";
    EXPECT_EQ(behind.GetPendingSends(), kBehind);

    g_nZoneDelay = 0;
    const QList<CIRSignal*> sent = SendAll();
    ASSERT_EQ(sent.size(), kSendRingSize + kBehind);
    EXPECT_EQ(sent.count(&inRing), kSendRingSize);
    EXPECT_EQ(sent.lastIndexOf(&inRing), kSendRingSize - 1) << "the ring's entries go first";
    EXPECT_EQ(behind.GetPendingSends(), 0);
    EXPECT_EQ(refused.GetPendingSends(), 0);
}

// The entries behind a full ring are released like the rest when their signal goes, their device is removed
// or the queue drops what it holds.
TEST_F(SendQueue, EntriesBehindAFullRingAreReleasedLikeTheRest)
{
    struct Case {
        const char* what;
        std::function<void(CSignalSendQueue&, FakeDevice&, std::unique_ptr<CIRSignal>&)> end;
        int nKeptLeft; // of the kept signal's entries
    };
    const Case cases[] = {
        {"signal destroyed", [](auto&, auto&, auto& doomed) { doomed.reset(); }, kSendRingSize},
        {"device removed", [](auto& q, auto& dev, auto&) { EXPECT_EQ(q.RemoveDevice(&dev), 0); }, 0},
        {"queue dropped", [](auto& q, auto&, auto&) { EXPECT_EQ(q.DropQueued(), 2 * kSendRingSize); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDevice dev;
        CIRSignal kept;
        auto doomed = std::make_unique<CIRSignal>();
        // With a ring of 100 this queues 200 sends in turn, doomed first, so the ring and the
        // entries behind it each hold 50 of either signal. Destroying doomed therefore leaves 100
        // of kept.
        for (int n = 0; n < 2 * kSendRingSize; ++n)
            Queue(dev, n % 2 ? kept : *doomed, 0, nullptr, true);
        // Kept for comparison only, as the first case destroys the signal.
        CIRSignal* const pDoomed = doomed.get();
        c.end(queue, dev, doomed);
        if (doomed)
            EXPECT_EQ(doomed->GetPendingSends(), 0);
        EXPECT_EQ(kept.GetPendingSends(), c.nKeptLeft);
        const QList<CIRSignal*> sent = SendAll();
        EXPECT_EQ(sent.size(), c.nKeptLeft);
        EXPECT_FALSE(sent.contains(pDoomed));
        EXPECT_EQ(kept.GetPendingSends(), 0);
    }
}

// Whatever the order of the buffers, a head whose last try failed goes only after every other ready device
// has had its turn (the others in their usual order, highest index first).
TEST_F(SendQueue, AHeadThatFailedItsTryYieldsToEveryOtherReadyDevice)
{
    g_nZoneDelay = 0;
    for (const std::string order : {"FAB", "AFB", "ABF"}) {
        SCOPED_TRACE(order);
        CSignalSendQueue fresh(&clock);
        FakeDevice devices[3];
        CIRSignal sigs[3];
        for (size_t i = 0; i < order.size(); ++i) // buffer i is order[i]'s
            fresh.AddSignal(&devices[i], nullptr, &sigs[i], 0, 0, false, -2, 0, 0);
        // For "AFB" the failed device is at index 1: the queue serves index 2, which is B, then
        // index 0, which is A, and F last. The other two orders put the letters at other indexes
        // but must tell the same story.
        const int f = int(order.find('F'));
        ASSERT_NE(fresh.PeekSignal(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        // One counted failure out of the five allowed, so the entry is not dropped and stays at
        // the head of its ring.
        EXPECT_FALSE(fresh.DeviceFailed(f, true, 5));
        std::string story;
        for (int i; (i = fresh.GetNextReadyDevice()) >= 0;) {
            ASSERT_NE(fresh.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
            fresh.DeviceSent(i, true);
            story += order[size_t(i)];
        }
        EXPECT_EQ(story, "BAF");
    }
}

TEST_F(SendQueue, TiesGoToTheHighestIndexAndTheDeviceServedLastSkipsTheZoneHold)
{
    // Both devices are in zone 1, a at index 0 and b at index 1, with two entries on b to show
    // that it may go on under its own hold.
    FakeDevice a(1), b(1);
    CIRSignal sigA, sigB1, sigB2;
    Queue(a, sigA);
    Queue(b, sigB1);
    Queue(b, sigB2);

    EXPECT_EQ(SendNext(), &sigB1) << "both are free: the higher index goes first";
    EXPECT_EQ(queue.GetNextReadyDevice(), 1) << "zone 1 is held, but not against the device served last";
    EXPECT_EQ(SendNext(), &sigB2);
    EXPECT_EQ(queue.GetNextReadyDevice(), -1) << "the other zone-1 device waits for the hold";
    // Both sends of b happened at the same clock time, so the hold of 250 ms still stands at 249
    // and ends with the next millisecond.
    clock.Advance(249);
    EXPECT_EQ(queue.GetNextReadyDevice(), -1);
    clock.Advance(1);
    EXPECT_EQ(SendNext(), &sigA);
}

TEST_F(SendQueue, TheDeviceWaitsItsOwnDelayAfterASend)
{
    struct Case {
        int delayMs;
        BOOL ok;
        DWORD waitMs; // until the next entry may go
    };
    // The delay is taken as it is, even below g_nMinSleep's 60 ms. A negative delay counts as 0,
    // and a failed send starts none.
    const Case cases[] = {{50, true, 50}, {5, true, 5}, {0, true, 0}, {-3, true, 0}, {50, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delayMs << " ok " << c.ok);
        // A new queue for each case, so that no hold or delay is left over from the case before.
        CSignalSendQueue fresh(&clock);
        FakeDevice dev;
        CIRSignal first, second;
        fresh.AddSignal(&dev, nullptr, &first, c.delayMs, 0, false, -2, 0, 0);
        fresh.AddSignal(&dev, nullptr, &second, c.delayMs, 0, false, -2, 0, 0);
        ASSERT_EQ(fresh.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &first);
        fresh.DeviceSent(0, c.ok);
        EXPECT_EQ(first.GetPendingSends(), 0) << "a failed send is released all the same";
        if (c.waitMs > 0) {
            clock.Advance(c.waitMs - 1);
            EXPECT_EQ(fresh.GetNextReadyDevice(), -1);
            // PeekSignal refuses during the delay as well, so a worker that skipped the readiness
            // check would still get nothing.
            EXPECT_EQ(fresh.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
            clock.Advance(1);
        }
        EXPECT_EQ(fresh.GetNextReadyDevice(), 0);
        EXPECT_EQ(fresh.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &second);
        fresh.DeviceSent(0, true);
    }
}

// A zone hold or a device's delay running out wakes the worker only for a send that may have been held by
// it: one queued when the worker last looked.
TEST_F(SendQueue, AHoldRunningOutWakesTheWorkerOnlyForAQueuedSend)
{
    struct Case {
        const char* what;
        bool queuedBehind;
        DWORD delayMs;
    };
    const Case cases[] = {{"zone hold, nothing behind", false, 0},
                          {"zone hold and delay, nothing behind", false, 100},
                          {"zone hold, a send behind", true, 0},
                          {"zone hold and delay, a send behind", true, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the queue that keeps its address, so it is destroyed after it.
        CWakeEvent ready;
        CSignalSendQueue fresh(&clock, &ready);
        FakeDevice dev;
        CIRSignal first, second;
        fresh.AddSignal(&dev, nullptr, &first, int(c.delayMs), 0, false, -2, 0, 0);
        if (c.queuedBehind)
            fresh.AddSignal(&dev, nullptr, &second, int(c.delayMs), 0, false, -2, 0, 0);
        // Taking the event also clears it, so the next Take shows only a wake-up that came from
        // the timers.
        EXPECT_TRUE(ready.Take()) << "a queued send wakes the worker";
        const int i = fresh.GetNextReadyDevice();
        ASSERT_EQ(fresh.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &first);
        fresh.DeviceSent(i, true);
        EXPECT_EQ(fresh.HasQueued(), c.queuedBehind);
        // Goes past both timers whether they run together or one after the other: 250 ms, or 350
        // ms with the delay of 100.
        clock.Advance(DWORD(g_nZoneDelay) + c.delayMs);
        EXPECT_EQ(ready.Take(), c.queuedBehind);
        EXPECT_EQ(fresh.GetNextReadyDevice(), c.queuedBehind ? i : -1);
    }
}

TEST_F(SendQueue, ZoneHoldsFollowTheZoneRules)
{
    struct Case {
        int sentZone;
        int otherZone;
        int zoneDelay;
        bool readyAtOnce;
    };
    const Case cases[] = {
        {1, 2, 250, true},  // another zone goes at once
        {2, 1, 250, true},  //
        {1, 1, 250, false}, // the same zone waits
        {1, 0, 250, false}, // zone 0 waits for every zone
        {0, 1, 250, false}, // every zone waits for zone 0
        {0, 0, 250, false}, //
        {0, 7, 250, false}, // a zone first seen now still waits for zone 0
        {1, 0, 0, true},    // no zone delay: no holds
        {0, 0, 0, true},    //
        {-1, 1, 250, false} // below 0 counts as zone 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sent on " << c.sentZone << ", other on " << c.otherZone << ", delay "
                                        << c.zoneDelay);
        g_nZoneDelay = c.zoneDelay;
        CSignalSendQueue fresh(&clock);
        FakeDevice sent(c.sentZone), other(c.otherZone);
        // One signal serves for both sends, since the rules look at the devices' zones and not at
        // what is sent.
        CIRSignal sig;
        fresh.AddSignal(&sent, nullptr, &sig, 0, 0, false, -2, 0, 0);
        ASSERT_NE(fresh.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        fresh.DeviceSent(0, true);
        // Queued only after the send has ended, so the hold is already running when the other
        // device first appears.
        fresh.AddSignal(&other, nullptr, &sig, 0, 0, false, -2, 0, 0);

        EXPECT_EQ(fresh.GetNextReadyDevice(), c.readyAtOnce ? 1 : -1);
        if (!c.readyAtOnce) {
            clock.Advance(DWORD(c.zoneDelay - 1));
            EXPECT_EQ(fresh.GetNextReadyDevice(), -1);
            clock.Advance(1);
            EXPECT_EQ(fresh.GetNextReadyDevice(), 1);
        }
        // Where the other device could go at once, the hold of the sent zone still runs. In the
        // waiting cases it has run out by now, and without a zone delay it was never started.
        EXPECT_EQ(clock.PendingTimers(), c.readyAtOnce && c.zoneDelay > 0 ? 1 : 0);
        clock.Advance(DWORD(c.zoneDelay));
    }
}

TEST_F(SendQueue, ADeviceMovedToAZoneWithoutTimerDoesNotStall)
{
    // a gets index 0, b index 1, c index 2 and d below index 3. Zone 0 is c's, so it has to wait
    // for the holds of all the others.
    FakeDevice a(1), b(2), c(0);
    CIRSignal sigA, sigB, sigC;
    Queue(a, sigA);
    Queue(b, sigB);
    // b goes first as the higher index and leaves zone 2 held.
    EXPECT_EQ(SendNext(), &sigB);

    a.zone = 9; // never queued on zone 9: its timer is made when first needed
    // The hold is looked up by the zone the device is in now, so a zone for which nothing was set
    // up yet must count as free.
    EXPECT_EQ(queue.GetNextReadyDevice(), 0);
    EXPECT_EQ(SendNext(), &sigA);

    Queue(c, sigC);
    FakeDevice d(9);
    CIRSignal sigD;
    Queue(d, sigD);
    EXPECT_EQ(queue.GetNextReadyDevice(), -1) << "zone 9 is held by the send, zone 2 still runs";
    // The sends on zones 2 and 9 happened at the same clock time, so both holds end here. d, with
    // the higher index, goes before c and holds zone 9 again.
    clock.Advance(250);
    EXPECT_EQ(SendNext(), &sigD);
    EXPECT_EQ(queue.GetNextReadyDevice(), -1) << "zone 0 waits for zone 9";
    clock.Advance(250);
    EXPECT_EQ(SendNext(), &sigC);
}

TEST_F(SendQueue, DeviceSentEndsOnlyTheEntryThatWasTaken)
{
    FakeDevice dev;
    CIRSignal first, second;
    Queue(dev, first);
    Queue(dev, second);

    queue.DeviceSent(0, true);
    EXPECT_EQ(first.GetPendingSends(), 1) << "nothing was taken";
    ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &first);
    // Peeking at an entry already taken gives the same one again and does not move on to the next.
    ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &first);
    queue.DeviceSent(0, true);
    queue.DeviceSent(0, true);
    EXPECT_EQ(first.GetPendingSends(), 0);
    EXPECT_EQ(second.GetPendingSends(), 1) << "a second DeviceSent releases nothing";
    EXPECT_EQ(SendAll(), QList<CIRSignal*>{&second});
}

TEST_F(SendQueue, OneEntryIsTakenAtATime)
{
    FakeDevice a, b;
    CIRSignal sigA, sigB;
    Queue(a, sigA);
    Queue(b, sigB);
    ASSERT_EQ(queue.PeekSignal(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &sigB);
    // The limit is for the whole queue, not for each device: while b's entry is out, a's cannot be
    // taken, and ending index 0 ends nothing.
    EXPECT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    queue.DeviceSent(0, true);
    EXPECT_EQ(sigA.GetPendingSends(), 1);
    queue.DeviceSent(1, true);
    EXPECT_EQ(sigB.GetPendingSends(), 0);
}

TEST_F(SendQueue, RemovingADeviceReleasesItsEntriesAndFreesItsSlot)
{
    FakeDevice a, b, c;
    CIRSignal sig;
    Queue(a, sig);
    Queue(b, sig);
    Queue(b, sig);
    // RemoveDevice answers the index the device had, or -1 for one the queue does not know, which
    // includes a device already removed.
    EXPECT_EQ(queue.RemoveDevice(&c), -1);
    EXPECT_EQ(queue.RemoveDevice(&a), 0);
    EXPECT_EQ(queue.RemoveDevice(&a), -1);
    // Three were queued and a's one was handed back. The send on c brings the count to 3 again
    // before c and b are removed.
    EXPECT_EQ(sig.GetPendingSends(), 2);
    Queue(c, sig);
    EXPECT_EQ(queue.RemoveDevice(&c), 0) << "a new device takes the lowest free slot";
    EXPECT_EQ(queue.RemoveDevice(&b), 1);
    EXPECT_EQ(sig.GetPendingSends(), 0) << "so that the signal can be destroyed";
    EXPECT_EQ(queue.GetNextReadyDevice(), -1);
}

TEST_F(SendQueue, RemovingADeviceWhileItsEntryIsSentKeepsThatEntryAndNoOther)
{
    FakeDevice a(1), b(2), c(1);
    CIRSignal sent, queuedA, sigB, sigC;
    // The delay of 40 ms would start a timer at the end of this send if the device were still
    // there.
    Queue(a, sent, 40);
    Queue(a, queuedA);
    Queue(b, sigB);
    ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &sent);

    EXPECT_EQ(queue.RemoveDevice(&a), 0);
    EXPECT_EQ(sent.GetPendingSends(), 1) << "the entry being sent is not released under the worker";
    EXPECT_EQ(queuedA.GetPendingSends(), 0);
    Queue(c, sigC); // takes the freed slot 0
    EXPECT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr)
        << "the removed device's entry is still taken";

    // Index 0 is c's slot by now, but the entry taken from it was a's, and that is the one this
    // ends.
    queue.DeviceSent(0, true);
    EXPECT_EQ(sent.GetPendingSends(), 0);
    EXPECT_EQ(sigC.GetPendingSends(), 1) << "the new device's entry in the same slot stays";
    EXPECT_EQ(sigB.GetPendingSends(), 1);
    EXPECT_EQ(clock.PendingTimers(), 0) << "the removed device's send holds no zone and starts no delay";
    // b at index 1 goes before c at index 0. If a's send had held zone 1, c would not be ready
    // here and the list would be one short.
    EXPECT_EQ(SendAll(), (QList<CIRSignal*>{&sigB, &sigC}));
}

TEST_F(SendQueue, DestroyingASignalWithdrawsItsEntriesAndKeepsTheRestInOrder)
{
    FakeDevice a, b;
    CIRSignal s1, s2, s3;
    auto doomed = std::make_unique<CIRSignal>();
    // Doomed sits second and fourth of five, so its entries leave gaps in the middle of the ring.
    for (CIRSignal* sig : {&s1, doomed.get(), &s2, doomed.get(), &s3})
        Queue(a, *sig);
    Queue(b, *doomed);
    EXPECT_EQ(doomed->GetPendingSends(), 3);

    doomed.reset();
    int added = 0;
    // Adds until the ring refuses. The limit on added only keeps the loop from running on if it
    // never does.
    while (added <= kSendRingSize && Queue(a, s1) == 0)
        ++added;
    EXPECT_EQ(added, kSendRingSize - 3) << "the ring closed up where entries left its middle";
    const QList<CIRSignal*> sent = SendAll();
    ASSERT_EQ(sent.size(), kSendRingSize);
    // The three that stayed keep their order, and the first of the new entries follows straight
    // after them.
    EXPECT_EQ(sent.mid(0, 4), (QList<CIRSignal*>{&s1, &s2, &s3, &s1}));
}

TEST_F(SendQueue, DestroyingASignalBeingSentWaitsForTheSendToEnd)
{
    FakeDevice dev;
    CIRSignal other;
    auto* doomed = new CIRSignal;
    Queue(dev, *doomed);
    Queue(dev, *doomed);
    Queue(dev, other);
    // The entry is taken and SignalCopied is not called, so the worker may still be reading the
    // signal and the destroy has to wait for it.
    ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), doomed);

    std::atomic<bool> destroyed{false};
    CBoundedThread owner([&] {
        delete doomed;
        destroyed = true;
    });
    // Gives the other thread time to get into the destructor; a destroy that did not wait would be
    // over by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load());
    queue.DeviceSent(0, true);
    owner.Join("the destroy of a signal whose send ended");
    EXPECT_TRUE(destroyed.load());
    // The second entry of the destroyed signal never goes out, though it stood next in the ring.
    EXPECT_EQ(SendAll(), QList<CIRSignal*>{&other});
}

TEST_F(SendQueue, DestroyingAHoldOwnerWithdrawsTheEntriesNamingIt)
{
    FakeDevice dev;
    CIRSignal kept, withOwner;
    FakeButton keptButton;
    auto doomed = std::make_unique<FakeButton>();
    Queue(dev, withOwner, 0, doomed.get());
    Queue(dev, kept, 0, &keptButton);
    Queue(dev, withOwner, 0, doomed.get());
    EXPECT_EQ(doomed->GetPendingSends(), 2);

    // The entries naming the button stand first and last, so the one in the middle has to become
    // the head.
    doomed.reset();
    EXPECT_EQ(withOwner.GetPendingSends(), 0) << "its signal counts are handed back with the entries";
    CHoldOwner* owner = nullptr;
    EXPECT_EQ(queue.PeekSignal(0, &owner, nullptr, nullptr, nullptr, nullptr, nullptr), &kept);
    EXPECT_EQ(owner, &keptButton);
    queue.DeviceSent(0, true);
    EXPECT_EQ(keptButton.GetPendingSends(), 0);
}

// A worker repeating a held send ends the repeat when what it sends is withdrawn, so that destroying the
// button or the signal on another thread never waits for a release that cannot come.
TEST_F(SendQueue, WithdrawingAHeldSendEndsItsRepeat)
{
    for (const bool destroySignal : {false, true}) {
        SCOPED_TRACE(destroySignal ? "signal destroyed" : "button destroyed");
        FakeDevice dev;
        auto* button = new FakeButton;
        auto* sig = new CIRSignal;
        button->SetPressed(true);
        Queue(dev, *sig, 0, button);
        ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), sig);
        EXPECT_TRUE(queue.IsHoldOwnerPressed(0));
        // Only the device whose entry is taken can have a held send, so index 1 answers false even
        // with the button down.
        EXPECT_FALSE(queue.IsHoldOwnerPressed(1));

        std::atomic<int> repeats{0};
        CBoundedThread worker([&] {
            // The loop has no other way out than the answer turning false, as it would for a
            // worker repeating a signal while its button is held.
            while (queue.IsHoldOwnerPressed(0))
                ++repeats;
            queue.DeviceSent(0, true);
        });
        ASSERT_TRUE(WaitUntil([&] { return repeats.load() >= 10; })) << "the held send does not repeat";
        if (destroySignal) {
            // This returns only when the worker has ended the entry. If the owner still counted as
            // pressed after the withdrawal, the two threads would wait for each other for good.
            delete sig;
            worker.Join("the held send's end after its signal went");
            EXPECT_EQ(button->GetPendingSends(), 0);
            delete button;
        } else {
            delete button;
            worker.Join("the held send's end after its button went");
            EXPECT_EQ(sig->GetPendingSends(), 0);
            delete sig;
        }
    }
}

// A failed try hands the entry back to the head of its ring, so the other devices are not held up; only the
// counted failures add up, and the last allowed one drops the entry.
TEST_F(SendQueue, AFailedTryHandsTheEntryBackWithItsCountOfTries)
{
    FakeDevice a, b;
    CIRSignal sigA, sigA2, sigB;
    Queue(a, sigA);
    Queue(a, sigA2);
    Queue(b, sigB);
    const auto takeA = [&] { return queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); };
    ASSERT_EQ(takeA(), &sigA);
    // The limit is 3 counted failures. This is the first; in the table below one does not count,
    // the next is the second, and the last is the third and drops the entry.
    EXPECT_FALSE(queue.DeviceFailed(0, true, 3));
    EXPECT_EQ(sigA.GetPendingSends(), 1);
    EXPECT_EQ(SendNext(), &sigB) << "the other device goes while A waits for its next try";
    const std::pair<BOOL, BOOL> tries[] = {{false, false}, {true, false}, {true, true}}; // counted, dropped
    for (const auto& [bCounted, bDropped] : tries) {
        ASSERT_EQ(takeA(), &sigA);
        // DeviceFailed answers whether the entry was dropped, so the caller knows if the same head
        // will come again.
        EXPECT_EQ(queue.DeviceFailed(0, bCounted, 3), bDropped);
    }
    EXPECT_EQ(sigA.GetPendingSends(), 0);
    EXPECT_EQ(takeA(), &sigA2) << "the next entry follows";
    queue.DeviceSent(0, true);
    EXPECT_FALSE(queue.DeviceFailed(0, true, 1)) << "nothing is taken";
}

// Once the worker has copied the signal of the entry it is sending, destroying the signal lets go of the entry
// at once; the worker's own end of the entry, however it comes, then only drops it.
TEST_F(SendQueue, AnEntryWithdrawnWhileItIsSentIsLetGoAtOnce)
{
    FakeDevice dev;
    // The four ways in which the worker's hold on a taken entry can end. Each must cope with an
    // entry whose signal is already gone.
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"sent", [&] { queue.DeviceSent(0, true); }},
        {"failed", [&] { queue.DeviceFailed(0, true, 5); }},
        {"device removed", [&] {
             queue.RemoveDevice(&dev);
             queue.DeviceSent(0, true);
         }},
        {"worker ended", [&] { queue.SetWorkerRunning(false); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        FakeButton button;
        CIRSignal later;
        auto* sig = new CIRSignal;
        Queue(dev, *sig, 0, &button);
        ASSERT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), sig);
        // From here on the worker no longer needs the signal itself, which is what lets the
        // destroy below go through without DeviceSent.
        queue.SignalCopied(0);
        auto destroyed = std::async(std::launch::async, [sig] { delete sig; });
        // Only how long to wait before ending the entry, so that a destroy that waits for it cannot hang.
        const bool bAtOnce = destroyed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(bAtOnce);
        EXPECT_EQ(button.GetPendingSends(), 0);
        EXPECT_FALSE(queue.IsHoldOwnerPressed(0));
        // The withdrawn entry still counts as taken until the worker ends it, so nothing else can
        // be taken meanwhile.
        EXPECT_EQ(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        // All that is left to do is to drop the taken entry; the send queued after it shows that
        // the device can be served again.
        end();
        AwaitOrEnd(destroyed, "the destroy of a withdrawn signal");
        Queue(dev, later);
        EXPECT_EQ(SendAll(), QList<CIRSignal*>{&later});
        queue.SetWorkerRunning(true);
    }
}

TEST_F(SendQueue, IsHoldOwnerPressedFollowsTheOwnersState)
{
    FakeDevice dev;
    CIRSignal sig;
    FakeButton button;
    // Two entries on one device: the first names the button, the second has no owner.
    Queue(dev, sig, 0, &button);
    Queue(dev, sig);
    EXPECT_FALSE(queue.IsHoldOwnerPressed(0)) << "nothing taken";
    ASSERT_NE(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(queue.IsHoldOwnerPressed(0));
    button.SetPressed(true);
    // The state is asked of the owner at each call and not copied at queueing, so the worker
    // notices a release in the middle of a repeat.
    EXPECT_TRUE(queue.IsHoldOwnerPressed(0));
    button.SetPressed(false);
    EXPECT_FALSE(queue.IsHoldOwnerPressed(0));
    queue.DeviceSent(0, true);
    button.SetPressed(true);
    ASSERT_NE(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(queue.IsHoldOwnerPressed(0)) << "an entry without owner is not held";
    queue.DeviceSent(0, true);
}

TEST_F(SendQueue, TheQueueHandsBackEveryCountWhenDestroyed)
{
    // Declared outside the block, so that they outlive the queue and their counts can be read
    // after it has gone.
    CIRSignal sig;
    FakeButton button;
    FakeDevice a, b;
    {
        CSignalSendQueue doomed(&clock);
        doomed.AddSignal(&a, &button, &sig, 50, 0, false, -2, 0, 0);
        doomed.AddSignal(&a, nullptr, &sig, 50, 0, false, -2, 0, 0);
        doomed.AddSignal(&b, &button, &sig, 50, 0, false, -2, 0, 0);
        ASSERT_NE(doomed.PeekSignal(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        doomed.DeviceSent(1, true); // leaves b's delay and the zone hold running
        // Leaves the queue with an entry still waiting on b, next to a's taken one and the running
        // timers, so its destructor meets each of them.
        doomed.AddSignal(&b, nullptr, &sig, 50, 0, false, -2, 0, 0);
        ASSERT_NE(doomed.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        doomed.RemoveDevice(&a); // its taken entry waits apart from the list
        EXPECT_EQ(clock.PendingTimers(), 2);
    }
    EXPECT_EQ(sig.GetPendingSends(), 0);
    EXPECT_EQ(button.GetPendingSends(), 0);
    EXPECT_EQ(clock.PendingTimers(), 0) << "every timer is cancelled";
}

TEST_F(SendQueue, ANullSignalQueuesNothing)
{
    FakeDevice dev;
    // Answers 0, the same as for a queued send, but the device does not become ready.
    EXPECT_EQ(queue.AddSignal(&dev, nullptr, nullptr, 0, 0, false, -2, 0, 0), 0);
    EXPECT_EQ(queue.GetNextReadyDevice(), -1);
}

TEST(SendQueueRealTimers, ZoneAndDelayHoldsEndOnTheTimerThread)
{
    // There is no fixture here, so the global is saved and put back by hand.
    const int savedZoneDelay = g_nZoneDelay;
    g_nZoneDelay = 20;
    CSignalSendQueue queue;
    FakeDevice a(0), b(1);
    CIRSignal sig;
    queue.AddSignal(&a, nullptr, &sig, 30, 0, false, -2, 0, 0);
    queue.AddSignal(&a, nullptr, &sig, 30, 0, false, -2, 0, 0);
    queue.AddSignal(&b, nullptr, &sig, 0, 0, false, -2, 0, 0);
    ASSERT_NE(queue.PeekSignal(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Starts zone 0's hold of 20 ms, which keeps b waiting, and a's own delay of 30 ms.
    queue.DeviceSent(0, true);

    // Polls, because the holds end on another thread; it gives up after 5000 tries a millisecond
    // apart.
    const auto readySoon = [&](int wanted) {
        for (int n = 0; n < 5000; ++n) {
            if (queue.GetNextReadyDevice() == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    // If the polling is late and a's delay has ended as well, b still comes first, being the
    // higher index.
    EXPECT_TRUE(readySoon(1)) << "the zone-0 hold ends";
    ASSERT_NE(queue.PeekSignal(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    queue.DeviceSent(1, true);
    // b's send holds zone 1, and a, in zone 0, waits for every zone, so a needs both that hold and
    // its own delay to end.
    EXPECT_TRUE(readySoon(0)) << "the zone-1 hold and the device delay end";
    g_nZoneDelay = savedZoneDelay;
}

// Producers on two threads, a worker draining with real timers, and signals destroyed meanwhile: every
// kept send goes exactly once and nothing touches a destroyed signal (the sanitizer builds check that).
TEST(SendQueueRealTimers, ProducersWorkerAndWithdrawalsRunTogether)
{
    const int savedZoneDelay = g_nZoneDelay, savedMinSleep = g_nMinSleep;
    g_nZoneDelay = 1;
    g_nMinSleep = 1;
    constexpr int kPerProducer = 300;
    CSignalSendQueue queue;
    FakeDevice devices[] = {FakeDevice(0), FakeDevice(1), FakeDevice(2)};
    CIRSignal kept[2];
    FakeButton button;
    button.SetPressed(true);
    queue.SetWorkerRunning(true);

    std::atomic<bool> stop{false};
    std::atomic<int> sentKept[2] = {0, 0};
    CBoundedThread worker([&] {
        while (!stop.load()) {
            const int i = queue.GetNextReadyDevice();
            CIRSignal* sig =
                i < 0 ? nullptr : queue.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (!sig) {
                std::this_thread::yield();
                continue;
            }
            sig->GetName(); // reads the signal as an encoder would
            for (int k = 0; k < 2; ++k)
                sentKept[k] += sig == &kept[k];
            // The button stays pressed for the whole test, so the number of repeats has to be
            // limited here.
            for (int repeat = 0; repeat < 3 && queue.IsHoldOwnerPressed(i); ++repeat)
                sig->GetName();
            queue.DeviceSent(i, true);
        }
    });
    CBoundedThread producers[2];
    for (int k = 0; k < 2; ++k) {
        producers[k] = CBoundedThread([&, k] {
            // Sends with wait set, as each device gets 100 sends from each producer, more than its
            // ring holds; a refused send would spoil the totals.
            for (int n = 0; n < kPerProducer; ++n)
                queue.AddSignal(&devices[n % 3], &button, &kept[k], n % 3, 0, true, -2, 0, 0);
        });
    }
    for (int round = 0; round < 50; ++round) {
        auto doomed = std::make_unique<CIRSignal>();
        // These may be refused by a full ring, which does not matter: their number is not checked,
        // only that none is touched after the signal goes.
        for (int n = 0; n < 5; ++n)
            queue.AddSignal(&devices[n % 3], nullptr, doomed.get(), 0, 0, false, -2, 0, 0);
        // A short pause lets the worker take some of the entries, so the destroy at the end of the
        // round also meets sends in progress.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& producer : producers)
        producer.Join("a producer's sends");
    // Waits for the kept signals to drain before the worker is told to stop, for about 20 seconds
    // at the least if they never do.
    for (int n = 0; n < 20000 && (kept[0].GetPendingSends() || kept[1].GetPendingSends()); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    worker.Join("the worker's end");
    queue.SetWorkerRunning(false);
    EXPECT_EQ(sentKept[0].load(), kPerProducer);
    EXPECT_EQ(sentKept[1].load(), kPerProducer);
    EXPECT_EQ(button.GetPendingSends(), 0);
    g_nZoneDelay = savedZoneDelay;
    g_nMinSleep = savedMinSleep;
}

} // namespace
