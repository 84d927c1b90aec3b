/*
 * Checks how messages cross threads. A post is queued and handled later on the target's own
 * thread, while a send waits for the handler's result and returns an empty optional if it is
 * stopped or the target dies. The test thread owns the targets, and queued messages are handled
 * only when it processes events, so a test decides when a worker's message gets through.
 */
#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

class RecordingTarget : public CMessageTarget
{
public:
    using CMessageTarget::CMessageTarget;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        threads.push_back(QThread::currentThread());
        received.push_back({message, wParam, lParam});
        // Mixes both parameters into the result so that a swapped or lost one shows: 4 and 2 give
        // 42, 1 and 5 give 15.
        return LRESULT(wParam) * 10 + lParam;
    }
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Entry> received;
    std::vector<QThread*> threads;
};

// Handles events until the condition holds, but for at most 2000 rounds of about a millisecond, so
// a message that never comes fails the test instead of hanging it.
void PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

} // namespace

TEST(MessageLayer, PostedMessagesArriveInOrderOnTheTargetThread)
{
    RecordingTarget target;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 50; ++i)
            PostMessage(&target, WM_USER + 17, i, -LPARAM(i));
    });
    worker.join();
    EXPECT_TRUE(target.received.empty()) << "a post never runs the handler before the loop does";
    PumpUntil([&] { return target.received.size() == 50; });
    ASSERT_EQ(target.received.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(target.received[i].message, WM_USER + 17);
        EXPECT_EQ(target.received[i].wParam, i);
        EXPECT_EQ(target.received[i].lParam, -LPARAM(i));
        EXPECT_EQ(target.threads[i], target.thread());
    }
}

TEST(MessageLayer, SendReturnsTheHandlersResult)
{
    RecordingTarget target;
    std::optional<LRESULT> fromThread;
    std::thread worker([&] { fromThread = SendMessage(&target, WM_USER + 20, 4, 2); });
    // Must come before the join: the worker waits in SendMessage for this thread to run the
    // handler, and joining first would leave each waiting for the other.
    PumpUntil([&] { return !target.received.empty(); });
    worker.join();
    ASSERT_TRUE(fromThread.has_value());
    EXPECT_EQ(*fromThread, 42);
    EXPECT_EQ(target.threads.at(0), target.thread());

    EXPECT_EQ(SendMessage(&target, WM_USER + 20, 1, 5), 15) << "on the target's own thread the call is direct";
}

TEST(MessageLayer, StoppingSenderDoesNotDeadlockAndItsMessageIsWithdrawn)
{
    RecordingTarget target;
    std::atomic_bool stop = false;
    // Starts with a value, so an empty result at the end was put there by SendMessage.
    std::optional<LRESULT> result = 7;
    std::thread worker([&] { result = SendMessage(&target, WM_USER + 20, 1, 1, &stop); });
    // The GUI thread stops the worker and waits for it without handling messages.
    stop = true;
    worker.join();
    EXPECT_FALSE(result.has_value());
    // Gives a message that was still queued the chance to arrive, which would show that it had not
    // been withdrawn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.received.empty());
}

TEST(MessageLayer, SenderIsReleasedWhenTheTargetIsDestroyed)
{
    auto* target = new RecordingTarget;
    std::optional<LRESULT> result = 7;
    std::atomic_bool posted = false;
    std::thread worker([&] {
        posted = true;
        result = SendMessage(target, WM_USER + 20, 1, 1);
    });
    while (!posted)
        QThread::msleep(1);
    // The flag is set just before the send, so this pause gives the worker time to be waiting
    // inside it when the target is deleted.
    QThread::msleep(20);
    delete target;
    worker.join();
    EXPECT_FALSE(result.has_value());
}

// A window's messages go to the window when it is a target, else to its direct child that is one.
TEST(MessageLayer, FindMessageTargetOfAWindow)
{
    QObject window;
    EXPECT_EQ(FindMessageTarget(&window), nullptr);
    EXPECT_EQ(FindMessageTarget(nullptr), nullptr);
    QObject inner(&window);
    new RecordingTarget(&inner); // a grandchild does not count
    EXPECT_EQ(FindMessageTarget(&window), nullptr);
    auto* target = new RecordingTarget(&window);
    EXPECT_EQ(FindMessageTarget(&window), target);
    EXPECT_EQ(FindMessageTarget(target), target);
}
