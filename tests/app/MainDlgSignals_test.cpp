#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/Serial_IO.h"
#include "panels/ButtonHost.h"
#include "panels/MainWindowMessages.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

namespace
{
class CountingButton : public CUserButton
{
public:
    int Click(DWORD flags, WORD, LPARAM) override
    {
        lastFlags = flags;
        return ++clicks;
    }
    int clicks = 0;
    DWORD lastFlags = 0;
};

class TrackingButton : public CUserButton
{
public:
    BOOL HasTracker(int which) override { return which == 1 && tracks; }
    bool tracks = true;
};

LPARAM GuidParam(const QByteArray& guid)
{
    return reinterpret_cast<LPARAM>(guid.constData());
}
} // namespace

// A page clicks a registered button by its GUID through the main window.
TEST(MainDlgSignals, AGuidClickReachesTheRegisteredButton)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CountingButton other, button;
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&other, 1));
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&button, 1));

    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), 1);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(button.lastFlags, 1u);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, 0), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(QByteArray(16, '\x11'))), -1);
    g_bModalEditActive = 1;
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), -1);
    g_bModalEditActive = 0;
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(other.clicks, 0);
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&other, 0));
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&button, 0));
}

TEST(MainDlgSignals, ASignalFromASlotWithoutDriverIsIgnored)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    DONGLE_SLOT empty;
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, reinterpret_cast<LPARAM>(&empty)), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, 0), 0);
}

// A due time trigger: the window timer ticks soon, and the click arrives through the posted message.
TEST(MainDlgSignals, ADueTimeTriggerIsClickedAfterTheTick)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CountingButton button;
    button.m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
    button.m_timeTrigger.m_tNextFire = QDateTime::currentSecsSinceEpoch() - 1;
    h.dlg->Scheduler().UpdateTimeTrigger(&button);
    h.dlg->Scheduler().ScheduleNextWakeup(0);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 10);
    h.dlg->OnMessage(WM_TIMER, TIMER_SCHEDULER, 0);
    for (int i = 0; i < 200 && !button.clicks; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(button.clicks, 1);
    qint64 next = 0;
    ASSERT_TRUE(button.m_timeTrigger.GetFireTime(next));
    EXPECT_GT(next, QDateTime::currentSecsSinceEpoch());
    EXPECT_GT(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 0); // next week's moment
    button.m_timeTrigger.Reset();
    h.dlg->Scheduler().UpdateTimeTrigger(&button);
}

// With the program's own configuration the buttons reach the window's registers through their host: a state
// tracker, a remote trigger, a time trigger and a macro delay land there, and deleting the button drops its
// pending clicks.
TEST(MainDlgSignals, TheConfigurationsButtonsReachTheWindowsRegisters)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CUserButton* button = AddButton(*h.dlg->GetCurrentDevice(), "Power");
    TrackingButton tracking;
    ButtonHost().UpdateStateTracker(&tracking);
    EXPECT_FALSE(h.dlg->ReceivedSignals().IsEmpty());
    tracking.tracks = false;
    ButtonHost().UpdateStateTracker(&tracking);
    EXPECT_TRUE(h.dlg->ReceivedSignals().IsEmpty());

    ButtonHost().RegisterRemoteTrigger(button, 1);
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 1);
    ButtonHost().RegisterRemoteTrigger(button, 0);
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 0);

    button->m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
    button->m_timeTrigger.m_tNextFire = QDateTime::currentSecsSinceEpoch() + 3600;
    ButtonHost().UpdateTimeTrigger(button);
    EXPECT_TRUE(h.dlg->Scheduler().TimeTriggers().contains(button));

    ButtonHost().AddClickDelayEvent(QDateTime::currentSecsSinceEpoch() + 3600, button, 7, 2);
    ASSERT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 1);
    ButtonHost().ReplaceButtonReferences(button, nullptr);
    EXPECT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 0);

    button->m_timeTrigger.Reset();
    ButtonHost().UpdateTimeTrigger(button);
}
