/*
 * Checks the timer queue against real time: callbacks run on the queue's own thread while the test
 * thread adds, cancels and polls atomics with short sleeps. The cases cover firing order,
 * cancelling before, during and from inside a callback, and destroying the queue with a timer
 * pending.
 */
#include "platform/TimerQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

TEST(TimerQueue, CallbacksFireInDeadlineOrder)
{
    CTimerQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic_int fired = 0;
    auto record = [&](int n) {
        // Copies n, since the parameter is gone by the time the callback runs.
        return [&, n] {
            std::lock_guard lock(mutex);
            order.push_back(n);
            // Counted after the push, so a reader that sees 4 also sees all four entries and may
            // read the vector without the lock.
            ++fired;
        };
    };
    queue.Add(60ms, record(3));
    queue.Add(20ms, record(1));
    queue.Add(40ms, record(2));
    queue.Add(40ms, record(22)); // same deadline: added order
    while (fired < 4)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 22, 3}));
}

TEST(TimerQueue, CancelledCallbackNeverFires)
{
    CTimerQueue queue;
    std::atomic_bool cancelledRan = false;
    std::atomic_bool otherRan = false;
    const auto id = queue.Add(30ms, [&] { cancelledRan = true; });
    // Due after the cancelled timer: once this one has run, the 30 ms deadline has passed too.
    queue.Add(60ms, [&] { otherRan = true; });
    EXPECT_TRUE(queue.Cancel(id));
    EXPECT_FALSE(queue.Cancel(id)) << "a second cancel finds nothing";
    while (!otherRan)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(cancelledRan);
}

// The thread waits for the earliest deadline; cancelling that timer meanwhile must not leave the wait
// reading the removed entry (the address sanitizer build catches it).
TEST(TimerQueue, CancellingTheTimerBeingWaitedForIsSafe)
{
    CTimerQueue queue;
    const auto far = queue.Add(1h, [] {});
    // Gives the queue's thread time to settle into its wait for the one-hour deadline.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(queue.Cancel(far));
    std::atomic_bool fired = false;
    queue.Add(1ms, [&] { fired = true; });
    while (!fired)
        std::this_thread::sleep_for(1ms);
}

TEST(TimerQueue, CancelWaitsForARunningCallback)
{
    CTimerQueue queue;
    std::atomic_bool started = false;
    std::atomic_bool finished = false;
    const auto id = queue.Add(0ms, [&] {
        started = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    // False because the callback had already started, yet the call returns only after it has
    // finished.
    EXPECT_FALSE(queue.Cancel(id));
    EXPECT_TRUE(finished) << "cancel returned while the callback was still running";
}

TEST(TimerQueue, CancelFromInsideItsOwnCallbackReturns)
{
    CTimerQueue queue;
    std::atomic_bool done = false;
    CTimerQueue::TimerId id = 0;
    std::atomic_bool idSet = false;
    id = queue.Add(10ms, [&] {
        // The callback may start before Add's result is stored in id, so it waits for the flag.
        while (!idSet)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(queue.Cancel(id));
        done = true;
    });
    idSet = true;
    while (!done)
        std::this_thread::sleep_for(1ms);
}

TEST(TimerQueue, DestroyingDropsPendingCallbacks)
{
    std::atomic_bool ran = false;
    {
        CTimerQueue queue;
        queue.Add(1h, [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
