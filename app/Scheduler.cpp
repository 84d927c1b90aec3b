/*
 * Keeps time triggers and delayed clicks and arms one timer for whichever is due next. Tick posts
 * what is due to the host, moves fired triggers to their next time, deletes used events and ends
 * in ScheduleNextWakeup, which asks NextDue for the next moment. Adding an event or updating a
 * trigger does not arm the timer, so the caller must call ScheduleNextWakeup afterwards. Methods
 * call each other while holding the schedule lock, which therefore has to be re-entrant.
 */
#include "app/Scheduler.h"

#include "panels/UserButton.h"

namespace
{
// The window timer's largest wait; a longer one ticks early and only reschedules.
constexpr qint64 kMaxTimerWaitMs = 0x7FFFFFFF;
} // namespace

CScheduler::CScheduler(ISchedulerHost& host, IWakeTimer* wake) : m_host(host), m_wake(wake) {}

CScheduler::~CScheduler()
{
    // Events still pending are owned here. Their objects are deleted too, but only when a deleter
    // was set.
    for (CClickDelayEvent* event : m_pClickDelayEvents) {
        if (m_deleteObject)
            m_deleteObject(event->m_pButton);
        delete event;
    }
}

BOOL CScheduler::AddClickDelayEvent(qint64 due, CObject* object, DWORD param, WORD code)
{
    if (!m_host.IsButtonOwned(object))
        return 0;
    std::lock_guard lock(m_csSchedule);
    // The index is the list size before appending, so the third pending event gets 2. It is not
    // renumbered when earlier events go.
    m_pClickDelayEvents.append(new CClickDelayEvent{int(m_pClickDelayEvents.size()), due, object, param, code});
    return 1;
}

BOOL CScheduler::ScheduleClickDelay(qint64 delaySeconds, CObject* object, DWORD param, WORD code)
{
    return AddClickDelayEvent(m_host.CurrentTime() + std::max<qint64>(delaySeconds, 0), object, param, code);
}

int CScheduler::GetClickDelayEventCount()
{
    std::lock_guard lock(m_csSchedule);
    return int(m_pClickDelayEvents.size());
}

CClickDelayEvent* CScheduler::GetClickDelayEvent(int index)
{
    std::lock_guard lock(m_csSchedule);
    // The list still owns the event: the pointer is valid only until the event is removed, so hold
    // ScheduleLock while using it.
    return index >= 0 && index < m_pClickDelayEvents.size() ? m_pClickDelayEvents[index] : nullptr;
}

BOOL CScheduler::RemoveClickDelayEvent(CClickDelayEvent* event)
{
    std::lock_guard lock(m_csSchedule);
    // An event no longer listed gives index -1, which RemoveClickDelayEventAt refuses with 0. The
    // pointer is only compared, so a stale one does no harm here.
    return RemoveClickDelayEventAt(int(m_pClickDelayEvents.indexOf(event)));
}

BOOL CScheduler::RemoveClickDelayEventAt(int index)
{
    std::lock_guard lock(m_csSchedule);
    if (index < 0 || index >= m_pClickDelayEvents.size())
        return 0;
    delete m_pClickDelayEvents.takeAt(index);
    return 1;
}

CClickDelayEvent* CScheduler::FindEarliestClickDelayEvent()
{
    std::lock_guard lock(m_csSchedule);
    CClickDelayEvent* earliest = nullptr;
    // Of two events due at 100 with indexes 0 and 1, the one with 0 is returned, so clicks due
    // together run in the order they were added.
    for (CClickDelayEvent* event : m_pClickDelayEvents) {
        // Equal due and index: the later entry wins, hence <= on the index.
        if (!earliest || event->m_tDue < earliest->m_tDue ||
            (event->m_tDue == earliest->m_tDue && event->m_nIndex <= earliest->m_nIndex))
            earliest = event;
    }
    return earliest;
}

int CScheduler::RemoveEventsOf(CObject* object)
{
    std::lock_guard lock(m_csSchedule);
    int removed = 0;
    // Backwards, so that a removal does not shift entries still to be visited.
    for (qsizetype i = m_pClickDelayEvents.size() - 1; i >= 0; --i) {
        if (m_pClickDelayEvents[i]->m_pButton == object) {
            delete m_pClickDelayEvents.takeAt(i);
            ++removed;
        }
    }
    // The timer may have been set for an event that has just gone.
    if (removed)
        ScheduleNextWakeup(0);
    return removed;
}

void CScheduler::UpdateTimeTrigger(CUserButton* button)
{
    std::lock_guard lock(m_csSchedule);
    const qsizetype at = m_pTimeTriggers.lastIndexOf(button);
    const bool defined = button->m_timeTrigger.IsDefined();
    if (defined && at < 0)
        m_pTimeTriggers.append(button);
    else if (!defined && at >= 0)
        m_pTimeTriggers.removeAt(at);
}

QList<CUserButton*> CScheduler::TimeTriggers()
{
    std::lock_guard lock(m_csSchedule);
    // Returns a copy, which the caller can walk without the lock; the buttons are not owned by it.
    return m_pTimeTriggers;
}

void CScheduler::Tick()
{
    m_host.SetSchedulerTimer(0);
    std::lock_guard lock(m_csSchedule);
    // Read once for the whole pass: what falls due during it is left to the next tick.
    const qint64 now = m_host.CurrentTime();
    for (CUserButton* button : m_pTimeTriggers) {
        qint64 fire = 0;
        if (button->m_timeTrigger.GetFireTime(fire) && fire <= now) {
            // Posted, not run here, so no click can change the lists during this walk or run under
            // the lock.
            m_host.PostRunButtonAction(0, button);
            m_host.ReportTriggerFired(button);
            // Without a new fire time the trigger would still be due, and the next tick would post
            // it again.
            button->m_timeTrigger.ComputeNextFire(0);
        }
    }
    // The earliest event is looked up afresh each round because the previous one has been deleted.
    for (CClickDelayEvent* event = FindEarliestClickDelayEvent(); event && event->m_tDue <= now;
         event = FindEarliestClickDelayEvent()) {
        m_host.PostRunButtonAction(event->m_wCode, event->m_pButton);
        RemoveClickDelayEvent(event);
    }
    ScheduleNextWakeup(0);
}

// Returns the earliest due moment of both lists, or 0 when nothing is pending; wakeUtc receives
// the same value.
qint64 CScheduler::NextDue(qint64& wakeUtc)
{
    std::lock_guard lock(m_csSchedule);
    qint64 next = 0;
    for (CUserButton* button : m_pTimeTriggers) {
        qint64 fire = 0;
        if (button->m_timeTrigger.GetFireTime(fire) && (next == 0 || fire < next))
            next = fire;
    }
    // A tie keeps the time trigger.
    if (const CClickDelayEvent* earliest = FindEarliestClickDelayEvent();
        earliest && (next == 0 || earliest->m_tDue < next))
        next = earliest->m_tDue;
    m_host.RefreshScheduleView();
    // Both kinds of due time are UTC instants already: the wake-up is armed with them as they are.
    wakeUtc = next;
    return next;
}

void CScheduler::ScheduleNextWakeup(BOOL bForStandby)
{
    // Both timers are cleared first, so that neither keeps an outdated moment when nothing is due
    // or the other one is used.
    m_host.SetSchedulerTimer(0);
    if (m_wake)
        m_wake->Cancel();
    qint64 wakeUtc = 0;
    const qint64 next = NextDue(wakeUtc);
    if (next == 0)
        return;
    // Once the wake-up timer is armed the window timer stays off; if arming fails, the window
    // timer takes over.
    if (bForStandby && m_wake && m_wake->Arm(wakeUtc))
        return;
    m_host.SetSchedulerTimer(WaitForDelta(next - m_host.CurrentTime()));
}

UINT CScheduler::WaitForDelta(qint64 delta)
{
    // An overdue moment still needs a positive wait, since 0 would kill the timer.
    if (delta <= 0)
        return 10;
    const qint64 q = delta / 60;
    // From 15 minutes on, 4 seconds per full minute are taken off: 3600 s gives 3360 s. From 1 to
    // under 15 minutes it is a flat 10 s: 600 s gives 590 s. Below a minute the wait is exact. The
    // early tick finds nothing due and schedules the rest.
    if (q >= 15)
        delta -= 4 * q;
    else if (q >= 1)
        delta -= 10;
    // Thirty days shorten to 2,419,200 s, whose milliseconds exceed the limit of 2,147,483,647, so
    // the limit is used.
    return UINT(std::min(delta * 1000, kMaxTimerWaitMs));
}

QString CScheduler::TriggerFiredText(CUserButton* button)
{
    return "[" + button->GetName(1) + "] / [" + button->GetDeviceName() + "]";
}
