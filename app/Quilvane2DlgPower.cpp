// Which interface slots listen, and what the main window does at stand-by, resume, clock changes and device
// arrivals and removals.
#include "app/MainDialogWindow.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/SleepInhibitor.h"
#include "platform/ClockChangeWatcher.h"
#include "platform/HotplugMonitor.h"
#include "platform/WindowMessages.h"

BOOL CQuilvane2Dlg::UpdateListenState()
{
    m_bListening = CReceivedSignals::UpdateListenState(theApp.m_aDongleSlots, MessageTarget());
    KeepAwakeWhileListening();
    return true;
}

void CQuilvane2Dlg::StopListening()
{
    CReceivedSignals::UpdateListenState(theApp.m_aDongleSlots, nullptr);
    m_bListening = false;
    KeepAwakeWhileListening();
}

void CQuilvane2Dlg::KeepAwakeWhileListening()
{
    if (!m_pSleepInhibitor) {
        const QDBusConnection bus = m_strSystemBus.isEmpty()
                                        ? QDBusConnection::systemBus()
                                        : QDBusConnection::connectToBus(m_strSystemBus, QStringLiteral("sleep lock ") + m_strSystemBus);
        m_pSleepInhibitor = std::make_unique<CSleepInhibitor>(bus);
    }
    m_pSleepInhibitor->Hold(m_bListening);
}

// Without a system bus (or without logind on it) stand-by is simply not seen.
void CQuilvane2Dlg::WatchPowerAndClock()
{
    m_pPowerEvents = std::make_unique<CPowerEvents>(static_cast<IPowerHost&>(*this), m_scheduler);
    m_pPowerEvents->WatchLogind();
    auto* clock = new CClockChangeWatcher(m_pWnd.get());
    QObject::connect(clock, &CClockChangeWatcher::ClockChanged, m_pWnd.get(),
                     [this] { OnMessage(WM_TIMECHANGE, 0, 0); });
    // Arrivals and removals come as WM_DEVICECHANGE, which hands them to every slot's driver.
    new CHotplugMonitor(MessageTarget(), m_pWnd.get());
}

LRESULT CQuilvane2Dlg::OnPowerBroadcast(WPARAM event)
{
    if (!m_pPowerEvents)
        return true;
    switch (event) {
    case PBT_APMQUERYSUSPEND:
        m_pPowerEvents->QuerySuspend();
        break;
    case PBT_APMSUSPEND:
        m_pPowerEvents->Suspend();
        break;
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
        m_pPowerEvents->Resume();
        break;
    default:
        break;
    }
    return true;
}

void CQuilvane2Dlg::CloseDongleSlot(int slot, BOOL bKeepCM11A)
{
    theApp.CloseDongleSlot(slot, bKeepCM11A);
}

void CQuilvane2Dlg::OpenDongleSlot(int slot, BOOL bResume)
{
    theApp.OpenDongleSlot(slot, bResume);
}

void CQuilvane2Dlg::Redraw()
{
    if (m_pWnd)
        m_pWnd->update();
}
