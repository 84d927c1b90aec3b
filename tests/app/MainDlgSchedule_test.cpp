#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "drivers/DongleTypes.h"
#include "drivers/DriverTestUtil.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/UserButton.h"
#include "platform/ClockChangeWatcher.h"
#include "platform/WindowMessages.h"

#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <gtest/gtest.h>

namespace
{
// A wall clock of the window's own, moved only by the test; ahead of the machine's, so the wake-up timer
// is armed in the future.
constexpr qint64 kFakeNow = 4'000'000'000;

class ScheduleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dongles.Set(0, DTYPE_CM11A, 1);
        dongles.Set(1, DTYPE_SPECIAL, 1);
        h.realStore = true; // it holds the buttons the scheduler takes
        ASSERT_TRUE(h.Start());
        h.dlg->SetWallClock([this] { return now; });
        button = AddButton(*h.dlg->GetCurrentDevice(), "Play");
    }
    QString Status() const { return h.Control(IDC_STATUS_LINE)->text(); }
    LRESULT Power(WPARAM event) { return h.dlg->OnMessage(WM_POWERBROADCAST, event, 0); }

    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    qint64 now = kFakeNow;
    CUserButton* button = nullptr;
};
} // namespace

// Stand-by leaves Learn Mode (which saves), arms the wake-up at the next click's UTC instant and closes every
// slot but the CM11A's; resume reopens the closed ones, points them at the window and lets the window timer
// take over from the wake-up.
TEST_F(ScheduleWindow, StandByClosesTheSlotsKeepingACm11aAndWakesForTheNextClick)
{
    ASSERT_TRUE(h.dlg->Scheduler().AddClickDelayEvent(now + 600, button, 0, 0));
    h.dlg->SetLearnMode(true);
    FakeReceiveDriver* cm11a = dongles.Driver(0);
    ASSERT_TRUE(cm11a);
    ASSERT_TRUE(dongles.Driver(1));
    ASSERT_FALSE(h.Exists("\\Quilvane.cfg"));

    EXPECT_EQ(Power(PBT_APMQUERYSUSPEND), 1);
    EXPECT_EQ(g_bLearnMode, 0);
    EXPECT_TRUE(h.Exists("\\Quilvane.cfg"));
    EXPECT_EQ(Power(PBT_APMSUSPEND), 1);
    EXPECT_EQ(dongles.Driver(0), cm11a);
    EXPECT_EQ(theApp.m_aDongleSlots[1].pDriver, nullptr);
    ASSERT_TRUE(h.dlg->WakeTimer().IsArmed());
    EXPECT_NEAR(double(h.dlg->WakeTimer().ArmedAt()), double(now + 600), 1.0);
    EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_SCHEDULER));

    now += 700; // slept past the click
    const int made = dongles.made;
    EXPECT_EQ(Power(PBT_APMRESUMEAUTOMATIC), 1);
    EXPECT_EQ(Status(), "Waking Up!");
    EXPECT_EQ(dongles.Driver(0), cm11a) << "kept open, not opened again";
    EXPECT_EQ(dongles.made, made + 1);
    ASSERT_TRUE(dongles.Driver(1));
    EXPECT_EQ(dongles.Driver(1)->ReceiveWindow(), h.dlg->MessageTarget());
    EXPECT_EQ(cm11a->ReceiveWindow(), h.dlg->MessageTarget());
    EXPECT_FALSE(h.dlg->WakeTimer().IsArmed());
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 10);
}

TEST_F(ScheduleWindow, AResumeWithoutASuspendOnlyRedraws)
{
    const QString status = Status();
    FakeReceiveDriver* driver = dongles.Driver(1);
    for (const WPARAM event : {PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC, WPARAM(0x000A)}) {
        EXPECT_EQ(Power(event), 1);
        EXPECT_EQ(Status(), status);
        EXPECT_EQ(dongles.Driver(1), driver);
        EXPECT_EQ(dongles.made, 2);
    }
}

// A set clock (the window's message, or the watcher's signal) re-arms the window timer for the new time.
TEST_F(ScheduleWindow, ASetClockRearmsTheSchedule)
{
    ASSERT_TRUE(h.dlg->Scheduler().AddClickDelayEvent(now + 600, button, 0, 0));
    h.dlg->Scheduler().ScheduleNextWakeup(0);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 590000);
    now += 570;
    h.dlg->OnMessage(WM_TIMECHANGE, 0, 0);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 30000);

    auto* watcher = h.dlg->GetWindow()->findChild<CClockChangeWatcher*>();
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->IsWatching());
    now += 25;
    emit watcher->ClockChanged();
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 5000);
}

// The schedule view changed the lists: the window timer follows, and an open property sheet is told.
TEST_F(ScheduleWindow, AChangedScheduleRearmsAndRefreshesTheOpenSheet)
{
    ASSERT_TRUE(h.dlg->Scheduler().AddClickDelayEvent(now + 30, button, 0, 0));
    EXPECT_EQ(h.dlg->OnMessage(UM_SCHEDULE_CHANGED, 0, 0), 0);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 30000);

    CScopedPropSheet open;
    auto* pages = new CMessageRecorder;
    pages->setParent(&open.sheet);
    ASSERT_TRUE(h.dlg->Scheduler().RemoveClickDelayEventAt(0));
    EXPECT_EQ(h.dlg->OnMessage(UM_SCHEDULE_CHANGED, 0, 0), 0);
    EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_SCHEDULER));
    EXPECT_EQ(pages->Count(UM_REFRESH_PROPERTIES), 1);
}

// The macro editor's "Insert Delay": a new step that the configuration keeps and owns.
TEST(MainDlgSchedule, ADelayStepIsKeptWithTheConfiguration)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CClickDelayUserButton* step = h.dlg->CreateClickDelayButton(((1 * 24 + 2) * 60 + 3) * 60 + 4);
    ASSERT_TRUE(step);
    EXPECT_EQ(h.store->clickDelayButtons, QList<CObject*>{step});
    EXPECT_EQ(step->GetDelay(), 93784);
    EXPECT_EQ(step->GetName(0), "[1:02:03:04]");
    EXPECT_EQ(step->GetButtonStyle() & BS_ICON, BS_ICON);
    EXPECT_EQ(step->m_strLabel, "");
    EXPECT_EQ(step->GetParentView(), nullptr);
}

// logind's PrepareForSleep, here sent on a bus of the test's own standing in for the system bus: a test beside
// it may stand in for logind on a shared bus.
TEST(MainDlgPower, LogindsSleepSignalSuspendsAndResumes)
{
    CPrivateSessionBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "no bus of the test's own";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8());
    QDBusConnection logind = bus.Connect("fake-logind");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    if (QDBusConnection::systemBus().interface()->serviceOwner("org.freedesktop.login1").value() !=
        logind.baseService())
        GTEST_SKIP() << "the system bus was reached before this test";
    CScopedDongleSlots dongles;
    dongles.Set(1, DTYPE_SPECIAL, 1);
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV"}));
    ASSERT_TRUE(dongles.Driver(1));

    const auto prepareForSleep = [&logind](bool bSleeping) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << bSleeping;
        return logind.send(signal);
    };
    ASSERT_TRUE(prepareForSleep(true));
    EXPECT_TRUE(WaitFor([&] { return theApp.m_aDongleSlots[1].pDriver == nullptr; }));
    ASSERT_TRUE(prepareForSleep(false));
    EXPECT_TRUE(WaitFor([&] { return dongles.Driver(1) != nullptr; }));
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Waking Up!");
    logind.unregisterService("org.freedesktop.login1");
    QDBusConnection::disconnectFromBus("fake-logind");
}

// A time trigger read from the configuration file is scheduled when the program starts.
TEST(MainDlgSchedule, ALoadedTimeTriggerIsScheduledAtTheStart)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRDevice* device = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(device);
    CUserButton* button = AddButton(*device, "Lights");
    button->m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
    button->m_timeTrigger.m_tTimeOfDay = 8 * 3600;
    h.dlg->ExitProgram(false);

    ASSERT_TRUE(h.Start());
    const QList<CUserButton*> triggers = h.dlg->Scheduler().TimeTriggers();
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_EQ(triggers[0]->m_strLabel, "Lights");
    qint64 due = 0;
    EXPECT_TRUE(triggers[0]->m_timeTrigger.GetFireTime(due)) << "armed with its next due time";
}
