#pragma once
// Stand-by and resume as the main window handles them: before stand-by the dialogs close and Learn Mode
// ends, then the next due moment goes to the wake-up timer and the interface slots close (a CM11A slot stays
// open); after resume, only when a stand-by was seen, the slots reopen and the window timer takes over.
#include "platform/WinTypes.h"

#include <QObject>

class CScheduler;

class IPowerHost
{
public:
    virtual ~IPowerHost() = default;
    virtual void ShowStatusMessageId(UINT id, int timeoutMs, BOOL bBeep) = 0;
    virtual BOOL CloseDialogsAndLeaveLearnMode() = 0;
    virtual void CloseDongleSlot(int slot, BOOL bKeepCM11A) = 0;
    virtual void OpenDongleSlot(int slot, BOOL bResume) = 0;
    virtual BOOL UpdateListenState() = 0;
    virtual void Redraw() = 0;
};

class CPowerEvents : public QObject
{
    Q_OBJECT
public:
    CPowerEvents(IPowerHost& host, CScheduler& scheduler);

    void QuerySuspend();
    void Suspend();
    void Resume();
    BOOL IsSuspended() const { return m_bSuspended; }
    // Follows logind's PrepareForSleep on the system bus when there is one; false without.
    bool WatchLogind();

public slots:
    // logind: true before sleeping, false after waking.
    void OnPrepareForSleep(bool bSleeping);

private:
    IPowerHost& m_host;
    CScheduler& m_scheduler;
    BOOL m_bSuspended = 0;
};
