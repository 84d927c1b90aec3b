#include "platform/ClockChangeWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <cerrno>
#include <functional>

namespace
{
constexpr qint64 kTenYears = qint64(10) * 365 * 24 * 3600;

// The watcher with its timer run out at once and the reason of the wake-up chosen by the test: the kernel wakes
// it with ECANCELED only when the machine's clock is set, which a test must not do.
class ProbeWatcher : public CClockChangeWatcher
{
public:
    using CClockChangeWatcher::ArmAt;
    int ReadTimer() override
    {
        const int error = CClockChangeWatcher::ReadTimer();
        ++reads;
        return clockWasSet && error == 0 ? ECANCELED : error;
    }
    bool clockWasSet = false;
    int reads = 0;
};

bool PumpUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
} // namespace

TEST(ClockChangeWatcher, WatchesWithATimerFarAhead)
{
    CClockChangeWatcher watcher;
    ASSERT_TRUE(watcher.IsWatching());
    EXPECT_GT(watcher.ArmedAt(), QDateTime::currentSecsSinceEpoch() + kTenYears);
}

// Either way the timer is armed far ahead again; only a set clock is told.
TEST(ClockChangeWatcher, AWakeUpRearmsAndOnlyASetClockIsTold)
{
    for (const bool clockWasSet : {false, true}) {
        SCOPED_TRACE(clockWasSet ? "clock set" : "timer ran out");
        ProbeWatcher watcher;
        int changes = 0;
        QObject::connect(&watcher, &CClockChangeWatcher::ClockChanged, [&changes] { ++changes; });
        watcher.clockWasSet = clockWasSet;
        ASSERT_TRUE(watcher.ArmAt(QDateTime::currentSecsSinceEpoch() - 1));
        ASSERT_TRUE(PumpUntil([&] { return watcher.reads > 0; }));
        EXPECT_GT(watcher.ArmedAt(), QDateTime::currentSecsSinceEpoch() + kTenYears);
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher.reads, 1);
        EXPECT_EQ(changes, clockWasSet ? 1 : 0);
    }
}
