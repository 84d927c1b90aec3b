/*
 * Raises real termination signals in the test process and checks that the watcher passes them on
 * as Qt signals in the order raised. Delivery needs the event loop, so the first test pumps it
 * through WaitFor. The second test puts its own handler in place before a watcher exists and
 * expects to find it again once the watchers' scope has closed.
 */
#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

// Does nothing; the second test recognises the restored handler by this function's address.
void Ignore(int) {}

// Gives up after ten seconds, so a lost signal fails the test instead of hanging it.
bool WaitFor(const QList<int>& received, int count)
{
    const QDeadlineTimer deadline(10000);
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return received.size() >= count;
}

} // namespace

// SIGTERM, SIGHUP and SIGINT arrive as the watcher's signal on its thread, and the process goes on.
TEST(SessionEnd, SignalsArriveOnTheWatchersThread)
{
    CSessionEndWatcher watcher;
    ASSERT_TRUE(watcher.IsWatching());
    QList<int> received;
    QObject::connect(&watcher, &CSessionEndWatcher::Ending, [&received](int signalNumber) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        received.append(signalNumber);
    });
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    ASSERT_TRUE(WaitFor(received, 3));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}

TEST(SessionEnd, OneWatcherAtATimeAndTheOldHandlersComeBack)
{
    struct sigaction previous = {};
    previous.sa_handler = Ignore;
    struct sigaction saved = {};
    ASSERT_EQ(sigaction(SIGTERM, &previous, &saved), 0);
    {
        CSessionEndWatcher first;
        CSessionEndWatcher second;
        EXPECT_TRUE(first.IsWatching());
        EXPECT_FALSE(second.IsWatching());
    }
    struct sigaction now = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, Ignore);
    CSessionEndWatcher again; // the first one's end freed the place
    EXPECT_TRUE(again.IsWatching());
    sigaction(SIGTERM, &saved, nullptr);
}
