#pragma once
// Timed clicks of the main window: the weekly time triggers of user buttons and the pending delayed clicks
// (a macro's delay step, a click deferred until a device's power-on wait ends, the end of such a wait). Both
// lists share one re-entrant lock because the schedule view edits them from its own thread. The window timer
// is always set to the next due moment; for stand-by that moment goes to the wake-up timer instead.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <functional>
#include <mutex>

class CObject;
class CUserButton;

struct CClickDelayEvent {
    int m_nIndex = 0;  // the list position it was appended at; a tie-break only
    qint64 m_tDue = 0; // seconds since 1970 UTC
    CObject* m_pButton = nullptr;
    DWORD m_nParam = 0; // kept with the event; the tick does not use it
    WORD m_wCode = 0;   // click code handed to the click
};

// What the scheduler does to the world around it.
class ISchedulerHost
{
public:
    virtual ~ISchedulerHost() = default;
    // Seconds since 1970 UTC.
    virtual qint64 CurrentTime() = 0;
    virtual BOOL IsButtonOwned(CObject* object) = 0;
    // Posts UM_RUN_BUTTON_ACTION (code, object) to the main window; the click runs when it arrives.
    virtual void PostRunButtonAction(WORD code, CObject* object) = 0;
    // A time trigger fired: the event-log entry.
    virtual void ReportTriggerFired(CUserButton* button) = 0;
    // The window timer: set with a wait in ms, killed with 0.
    virtual void SetSchedulerTimer(UINT waitMs) = 0;
    // The schedule view, when it runs, is told to refresh.
    virtual void RefreshScheduleView() {}
};

// The timer that wakes the machine from stand-by at an absolute instant.
class IWakeTimer
{
public:
    virtual ~IWakeTimer() = default;
    // Arms at utcSeconds since 1970; false when it cannot be armed.
    virtual bool Arm(qint64 utcSeconds) = 0;
    virtual void Cancel() = 0;
};

class CScheduler
{
public:
    // wake may be null: stand-by then arms the window timer and the machine is not woken.
    CScheduler(ISchedulerHost& host, IWakeTimer* wake);
    ~CScheduler();

    // Refused for an object no device holds. Does not reschedule.
    BOOL AddClickDelayEvent(qint64 due, CObject* object, DWORD param, WORD code);
    // Due after delaySeconds from now; a negative delay counts as 0.
    BOOL ScheduleClickDelay(qint64 delaySeconds, CObject* object, DWORD param, WORD code);
    int GetClickDelayEventCount();
    CClickDelayEvent* GetClickDelayEvent(int index);
    BOOL RemoveClickDelayEvent(CClickDelayEvent* event);
    BOOL RemoveClickDelayEventAt(int index);
    CClickDelayEvent* FindEarliestClickDelayEvent();
    // Drops every pending event of the object and reschedules when one went; returns how many went.
    int RemoveEventsOf(CObject* object);
    // Keeps the button listed exactly while its time trigger is defined.
    void UpdateTimeTrigger(CUserButton* button);
    QList<CUserButton*> TimeTriggers();

    // The window timer fired.
    void Tick();
    void ScheduleNextWakeup(BOOL bForStandby);
    // The window timer's wait for a moment delta seconds ahead: early for long waits, so that a slow
    // timer never fires late.
    static UINT WaitForDelta(qint64 delta);
    // The event-log text of a fired time trigger: the button and its device.
    static QString TriggerFiredText(CUserButton* button);
    // Deletes a pending event's object with it when the program ends (a device's wait marker).
    void SetEventObjectDeleter(std::function<void(CObject*)> deleter) { m_deleteObject = std::move(deleter); }

    std::recursive_mutex& ScheduleLock() { return m_csSchedule; }
    // The clock the due times are read against.
    qint64 Now() { return m_host.CurrentTime(); }

private:
    qint64 NextDue(qint64& wakeUtc);

    ISchedulerHost& m_host;
    IWakeTimer* m_wake;
    std::recursive_mutex m_csSchedule;
    QList<CClickDelayEvent*> m_pClickDelayEvents;
    QList<CUserButton*> m_pTimeTriggers;
    std::function<void(CObject*)> m_deleteObject;
};
