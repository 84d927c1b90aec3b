/*
 * Drives the scheduler by hand through fakes: a test queues delayed clicks or arms weekly
 * triggers, calls Tick or ScheduleNextWakeup, and reads back the posted actions and the last timer
 * requested. Due times are UTC seconds, window timer waits are milliseconds. Nothing fires by
 * itself, so moving the fake clock has no effect until the next call into the scheduler. The power
 * tests put suspend and resume on top of the same scheduler, and one test swaps in the real wake
 * timer.
 */
#include "app/PowerEvents.h"
#include "app/Scheduler.h"
#include "app/WakeTimer.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <cstdlib>

namespace
{
struct Posted {
    WORD code;
    CObject* object;
    // Lets a test compare whole lists, which checks the order and number of posts as well as their
    // content.
    bool operator==(const Posted&) const = default;
};

// The main window around the scheduler, on a wall clock that moves only when told.
class FakeSchedulerHost : public ISchedulerHost
{
public:
    qint64 CurrentTime() override { return now; }
    // An object counts as owned only once a test has put it in this set; Held() does that for the
    // fixture's tests.
    BOOL IsButtonOwned(CObject* object) override { return held.contains(object); }
    void PostRunButtonAction(WORD code, CObject* object) override { posted.append({code, object}); }
    void ReportTriggerFired(CUserButton* button) override { reported.append(button); }
    void SetSchedulerTimer(UINT waitMs) override { timerMs = waitMs; }

    qint64 now = 1'700'000'000;
    QSet<CObject*> held;
    QList<Posted> posted;
    QList<CUserButton*> reported;
    UINT timerMs = 0; // 0: no window timer
};

// Arming succeeds at once and records only the latest instant; 0 stands for a cancelled or never
// armed timer.
class FakeWakeTimer : public IWakeTimer
{
public:
    bool Arm(qint64 utcSeconds) override
    {
        armedAt = utcSeconds;
        return true;
    }
    void Cancel() override { armedAt = 0; }
    qint64 armedAt = 0;
};

class SchedulerTest : public ::testing::Test
{
protected:
    // Returns the button it registers, so that ownership can be set up inside the call that
    // schedules it.
    CObject* Held(CUserButton& b)
    {
        host.held.insert(&b);
        return &b;
    }
    // An armed weekly trigger due at the given moment.
    void ArmTrigger(CUserButton& b, qint64 due)
    {
        // Flags and fire time must be set before UpdateTimeTrigger, which decides from them
        // whether the button belongs in the trigger list.
        b.m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
        b.m_timeTrigger.m_tNextFire = due;
        scheduler.UpdateTimeTrigger(&b);
    }

    FakeSchedulerHost host;
    FakeWakeTimer wake;
    // Declared after the host and the wake timer because its initializer takes both; members are
    // built in order of declaration.
    CScheduler scheduler{host, &wake};
    CUserButton a, b, c;
};
} // namespace

// A due or overdue event waits 10 ms rather than 0. Below 60 s the wait is exact, from 60 s it
// ends 10 s early, and the cases from 900 s end a fifteenth early: 3600 - 240 = 3360 s. The wait
// therefore drops from 59 s to 50 s as the delta goes from 59 to 60.
TEST(SchedulerWait, EarlyForLongWaits)
{
    const struct {
        qint64 delta;
        UINT ms;
    } cases[] = {
        {-5, 10},
        {0, 10},
        {1, 1000},
        {30, 30000},
        {59, 59000},
        {60, 50000},
        {600, 590000},
        {899, 889000},
        {900, 840000},
        {3600, 3360000},
        {100'000'000, 0x7FFFFFFF}, // beyond the window timer: comes early and only reschedules
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScheduler::WaitForDelta(c.delta), c.ms) << c.delta;
}

TEST_F(SchedulerTest, EarliestEventBreaksTiesByIndexThenByLaterEntry)
{
    for (CUserButton* button : {&a, &b, &c})
        ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now, Held(*button), 0, 0));
    // Moves b and c down to positions 0 and 1, but they keep their indexes 1 and 2. The event for
    // d then gets index 2 as well, so c and d tie on both due time and index.
    ASSERT_TRUE(scheduler.RemoveClickDelayEventAt(0));
    CUserButton d;
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now, Held(d), 0, 0)); // reuses position 2
    EXPECT_EQ(scheduler.GetClickDelayEvent(2)->m_nIndex, 2);
    EXPECT_EQ(scheduler.FindEarliestClickDelayEvent()->m_pButton, &b);
    // With b gone only the tied c and d are left, and the later entry d wins.
    ASSERT_TRUE(scheduler.RemoveClickDelayEvent(scheduler.GetClickDelayEvent(0)));
    EXPECT_EQ(scheduler.FindEarliestClickDelayEvent()->m_pButton, &d);
    EXPECT_EQ(scheduler.GetClickDelayEvent(5), nullptr);
    EXPECT_FALSE(scheduler.RemoveClickDelayEventAt(-1));
}

// The button is deliberately not passed through Held(), so the host denies owning it and nothing
// is queued.
TEST_F(SchedulerTest, AnObjectNoDeviceHoldsIsNotScheduled)
{
    EXPECT_FALSE(scheduler.ScheduleClickDelay(5, &a, 0, 0));
    EXPECT_EQ(scheduler.GetClickDelayEventCount(), 0);
}

TEST_F(SchedulerTest, TickFiresDueTriggersBeforeDueEventsAndArmsForTheRest)
{
    ArmTrigger(a, host.now);
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 600, Held(c), 0, 9));
    // The last argument is the code that gets posted; the 7 before it does not show up in the
    // post. A fired trigger posts code 0.
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now, Held(b), 7, 3));
    scheduler.Tick();
    EXPECT_EQ(host.posted, (QList<Posted>{{0, &a}, {3, &b}}));
    EXPECT_EQ(host.reported, QList<CUserButton*>{&a});
    qint64 next = 0;
    ASSERT_TRUE(a.m_timeTrigger.GetFireTime(next));
    // Firing moves a weekly trigger on to its next occurrence, so the same tick cannot leave it
    // due.
    EXPECT_GT(next, host.now);
    EXPECT_EQ(scheduler.GetClickDelayEventCount(), 1);
    EXPECT_EQ(host.timerMs, 590000u); // the event 600 s ahead is sooner than next week's trigger
}

// Both events are one second overdue, so one tick fires both, and the empty queue leaves no window
// timer.
TEST_F(SchedulerTest, EqualDueTimesFireInTheOrderTheyWereAppended)
{
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now - 1, Held(b), 0, 2));
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now - 1, Held(a), 0, 1));
    scheduler.Tick();
    EXPECT_EQ(host.posted, (QList<Posted>{{2, &b}, {1, &a}}));
    EXPECT_EQ(host.timerMs, 0u);
}

TEST_F(SchedulerTest, ANegativeDelayFiresAtTheNextTick)
{
    ASSERT_TRUE(scheduler.ScheduleClickDelay(-5, Held(a), 0, 0));
    // The delay is clamped to the present, not stored as a moment five seconds ago.
    EXPECT_EQ(scheduler.GetClickDelayEvent(0)->m_tDue, host.now);
    scheduler.ScheduleNextWakeup(0);
    EXPECT_EQ(host.timerMs, 10u);
}

TEST_F(SchedulerTest, AnEarlyTickOnlyReschedules)
{
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 3600, Held(a), 0, 0));
    scheduler.ScheduleNextWakeup(0);
    // 3360 s is the shortened wait for an event 3600 s ahead, so this tick comes 240 s before the
    // event is due.
    host.now += 3360;
    scheduler.Tick();
    EXPECT_TRUE(host.posted.isEmpty());
    EXPECT_EQ(host.timerMs, 230000u); // 240 s left, 10 s early
}

TEST_F(SchedulerTest, ATimeTriggerIsListedExactlyWhileDefined)
{
    ArmTrigger(a, host.now + 30);
    // Arming the same button twice must not list it twice, or it would fire twice.
    ArmTrigger(a, host.now + 30);
    EXPECT_EQ(scheduler.TimeTriggers(), QList<CUserButton*>{&a});
    scheduler.ScheduleNextWakeup(0);
    EXPECT_EQ(host.timerMs, 30000u);
    a.m_timeTrigger.Reset();
    scheduler.UpdateTimeTrigger(&a);
    EXPECT_TRUE(scheduler.TimeTriggers().isEmpty());
}

TEST_F(SchedulerTest, RemovingAnObjectsEventsReschedules)
{
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 30, Held(a), 0, 0));
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 60, Held(b), 0, 0));
    // Needs no Held() because the first event already registered this button.
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 90, &a, 0, 0));
    EXPECT_EQ(scheduler.RemoveEventsOf(&a), 2);
    // Only b's event at 60 s is left, which gives 50 s with the 10 s lead.
    EXPECT_EQ(host.timerMs, 50000u);
    EXPECT_EQ(scheduler.RemoveEventsOf(&c), 0);
}

TEST_F(SchedulerTest, StandbyArmsTheWakeTimerAtTheDueInstantAndNoWindowTimer)
{
    ArmTrigger(a, host.now + 7200);
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 7200, Held(b), 0, 0));
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 9000, Held(c), 0, 0));
    // The argument 1 selects standby: the wake timer gets the exact due instant, without the early
    // margin that window timers have. The later call with 0 cancels it and goes back to the window
    // timer.
    scheduler.ScheduleNextWakeup(1);
    EXPECT_EQ(wake.armedAt, host.now + 7200);
    EXPECT_EQ(host.timerMs, 0u);
    scheduler.ScheduleNextWakeup(0);
    EXPECT_EQ(wake.armedAt, 0);
    EXPECT_EQ(host.timerMs, CScheduler::WaitForDelta(7200));
}

TEST(SchedulerStandby, WithoutAWakeTimerTheWindowTimerIsArmed)
{
    FakeSchedulerHost host;
    CScheduler scheduler(host, nullptr);
    CUserButton a;
    host.held.insert(&a);
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 30, &a, 0, 0));
    scheduler.ScheduleNextWakeup(1);
    EXPECT_EQ(host.timerMs, 30000u);
}

// The wake-up instant is the same whatever the local time zone: it is never taken through local time.
TEST(WakeTimer, ArmsAtTheAbsoluteUtcInstantInAnyZone)
{
    const QByteArray savedTz = qgetenv("TZ");
    // This zone is 3.5 hours behind UTC in standard time, so a detour through local time would
    // miss the one-second tolerance by far.
    qputenv("TZ", "America/St_Johns");
    tzset();
    FakeSchedulerHost host;
    // The real timer is used here, so the fake clock has to start from the actual time.
    host.now = QDateTime::currentSecsSinceEpoch();
    CWakeTimer timer;
    CScheduler scheduler(host, &timer);
    CUserButton a;
    host.held.insert(&a);
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 3600, &a, 0, 0));
    scheduler.ScheduleNextWakeup(1);
    ASSERT_TRUE(timer.IsArmed());
    EXPECT_NEAR(double(timer.ArmedAt()), double(host.now + 3600), 1.0);
    scheduler.ScheduleNextWakeup(0);
    EXPECT_FALSE(timer.IsArmed());
    // A null value means the variable was not set before, which differs from set but empty. The
    // second tzset makes the C library take up the restored zone.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

namespace
{
// Logs each call as text in one list, so a test can check the order across different kinds of
// calls.
class FakePowerHost : public IPowerHost
{
public:
    void ShowStatusMessageId(UINT id, int timeoutMs, BOOL) override
    {
        log << QString("status %1 %2").arg(id).arg(timeoutMs);
    }
    BOOL CloseDialogsAndLeaveLearnMode() override
    {
        log << "close dialogs";
        return 0;
    }
    void CloseDongleSlot(int slot, BOOL keep) override { log << QString("close %1 %2").arg(slot).arg(keep); }
    void OpenDongleSlot(int slot, BOOL resume) override { log << QString("open %1 %2").arg(slot).arg(resume); }
    BOOL UpdateListenState() override
    {
        log << "listen";
        return 1;
    }
    void Redraw() override { log << "redraw"; }
    QStringList log;
};
} // namespace

// Going to sleep closes the dialogs before the slots, and waking opens the slots before listening
// is updated. The clock ends 100 s past the due moment, so the event is overdue and gets the 10 ms
// wait.
TEST_F(SchedulerTest, StandbyClosesSlotsKeepingCm11aAndResumeReopensAndRearms)
{
    FakePowerHost power;
    CPowerEvents events(power, scheduler);
    ASSERT_TRUE(scheduler.AddClickDelayEvent(host.now + 600, Held(a), 0, 0));
    events.OnPrepareForSleep(true);
    EXPECT_EQ(power.log,
              (QStringList{"status 2164 3000", "close dialogs", "close 0 1", "close 1 1", "close 2 1", "close 3 1"}));
    EXPECT_TRUE(events.IsSuspended());
    EXPECT_EQ(wake.armedAt, host.now + 600);
    EXPECT_EQ(host.timerMs, 0u);

    power.log.clear();
    host.now += 700; // slept past the due moment
    events.OnPrepareForSleep(false);
    EXPECT_EQ(power.log,
              (QStringList{"status 2165 3000", "open 0 1", "open 1 1", "open 2 1", "open 3 1", "listen", "redraw"}));
    EXPECT_FALSE(events.IsSuspended());
    EXPECT_EQ(wake.armedAt, 0);
    EXPECT_EQ(host.timerMs, 10u);
}

// Without a preceding suspend no slot was closed, so none may be opened again.
TEST_F(SchedulerTest, AResumeWithoutASuspendOnlyRedraws)
{
    FakePowerHost power;
    CPowerEvents events(power, scheduler);
    events.Resume();
    EXPECT_EQ(power.log, QStringList{"redraw"});
}

TEST(SchedulerLog, AFiredTriggerNamesTheButtonAndItsDevice)
{
    CIRDevice hall;
    hall.SetName("Hall");
    CUserButton lamp;
    lamp.CreateButton(&hall, "Lamp", 0, RECT{0, 0, 40, 20}, -1, -1, -1);
    EXPECT_EQ(CScheduler::TriggerFiredText(&lamp), "[Lamp] / [Hall]");
}
