/*
 * Turns logind's sleep signal into an ordered shutdown and restart of the interface slots, with
 * the scheduler told at each end which timer to use. A suspended flag links the two halves, so
 * Suspend must have run for Resume to reopen anything.
 */
#include "app/PowerEvents.h"

#include "app/Scheduler.h"
#include "drivers/DongleSlot.h"

#include <QDBusConnection>

namespace
{
constexpr UINT IDS_PREPARING_STANDBY = 2164;
constexpr UINT IDS_WAKING_UP = 2165;
constexpr int kPowerStatusMs = 3000;
} // namespace

CPowerEvents::CPowerEvents(IPowerHost& host, CScheduler& scheduler) : m_host(host), m_scheduler(scheduler) {}

void CPowerEvents::QuerySuspend()
{
    m_host.ShowStatusMessageId(IDS_PREPARING_STANDBY, kPowerStatusMs, 0);
    m_host.CloseDialogsAndLeaveLearnMode();
}

void CPowerEvents::Suspend()
{
    m_scheduler.ScheduleNextWakeup(1);
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        m_host.CloseDongleSlot(slot, 1);
    m_bSuspended = 1;
}

void CPowerEvents::Resume()
{
    // Clearing the flag first makes a repeated resume do no more than redraw.
    if (m_bSuspended) {
        m_bSuspended = 0;
        m_host.ShowStatusMessageId(IDS_WAKING_UP, kPowerStatusMs, 0);
        for (int slot = 0; slot < kDongleSlotCount; ++slot)
            m_host.OpenDongleSlot(slot, 1);
        // Comes after the loop, so that the listening state is worked out with the slots already
        // reopened.
        m_host.UpdateListenState();
        m_scheduler.ScheduleNextWakeup(0);
    }
    m_host.Redraw();
}

void CPowerEvents::OnPrepareForSleep(bool bSleeping)
{
    if (bSleeping) {
        QuerySuspend();
        Suspend();
    } else {
        Resume();
    }
}

bool CPowerEvents::WatchLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The slot is matched by its text signature, so renaming OnPrepareForSleep or changing its
    // parameter breaks the connection only at run time.
    return bus.isConnected() &&
           bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(OnPrepareForSleep(bool)));
}
