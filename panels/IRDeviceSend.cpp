// The device panel's sending, its activators and its power-on wait.
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"
#include "panels/Activators.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "platform/ResString.h"

#include <utility>

namespace
{
constexpr UINT IDS_DEVICE_NOT_ACTIVE = 2102;
constexpr UINT IDS_SENDING_COMMANDS = 2197;
constexpr UINT IDS_POWER_ON_WAIT = 2245;
constexpr UINT IDS_DEVICE_WAIT = 2341;
constexpr UINT IDS_SEND_DROPPED = 2390;
} // namespace

CIRDevice::~CIRDevice()
{
    ForgetDeviceHandle(this);
    ClosePanel();
    CButtonHost& host = ButtonHost();
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        if (CBase_IO* driver = host.GetDongleSlot(slot).pDriver)
            driver->RemoveDevice(this);
    }
    for (CDeviceDelayButton* marker : std::exchange(m_aWaitMarkers, {})) {
        host.ReplaceButtonReferences(marker, nullptr);
        delete marker;
    }
}

int CIRDevice::SendSignal(CIRSignal* sig, CUserButton* holdOwner)
{
    // Variant -2 is the signal's default part, sent once; 0 and up are segments.
    int variant = -2;
    int end = 0;
    if (GetSignalFamily() == SIGFAM_IR) {
        if (m_nSendMethod == SENDMETHOD_ALTERNATE) {
            variant = m_nVariantCounter;
            end = variant + 1;
        } else if (m_nSendMethod == SENDMETHOD_ALL_SEGMENTS) {
            variant = 0;
            end = sig ? sig->GetSegmentCount() : 0;
        }
    }
    QList<bool> queued;
    if (variant < 0)
        SendPass(sig, holdOwner, variant, queued);
    for (; variant >= 0 && variant < end; ++variant)
        SendPass(sig, holdOwner, variant, queued);
    ++m_nVariantCounter;
    ShowSendStatus(queued);
    return int(queued.size());
}

// Whether each driver call queued its send is noted; the status line, which can wait, changes once every
// driver has its send.
void CIRDevice::SendPass(CIRSignal* sig, CUserButton* holdOwner, int segment, QList<bool>& queued)
{
    CButtonHost& host = ButtonHost();
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        CBase_IO* driver = host.GetDongleSlot(slot).pDriver;
        if (driver && m_aDongles.at(slot))
            queued.append(QueueOnDriver(*driver, sig, holdOwner, segment));
    }
}

// The messages of the driver calls in their order, as if each had come right after its call.
void CIRDevice::ShowSendStatus(const QList<bool>& queued)
{
    CButtonHost& host = ButtonHost();
    for (const bool bQueued : queued) {
        host.ShowStatusMessage(LoadResString(IDS_SENDING_COMMANDS), 300, 0);
        if (!bQueued)
            host.ShowStatusMessage(LoadResString(IDS_SEND_DROPPED), 3000, 1);
    }
}

// The wait flag makes a full ring queue the send behind it, so the caller, often the user-interface thread,
// is never held; a driver that still refuses the send, or has no memory for it, drops it.
bool CIRDevice::QueueOnDriver(CBase_IO& driver, CIRSignal* sig, CUserButton* holdOwner, int segment)
{
    return driver.SendSignal(this, holdOwner, sig, m_nDelayFactor, BYTE(m_nBand), 1, segment, m_nRepeat, GetZone()) ==
           0;
}

BOOL CIRDevice::CanAct(BOOL bShowMessage)
{
    return OwnActivatorsAllow(m_aActivators, bShowMessage, IDS_DEVICE_NOT_ACTIVE);
}

int CIRDevice::DeferClick(CObject* item, WORD code, LPARAM argument)
{
    if (!IsPowerOnWaitActive())
        return -1;
    CButtonHost& host = ButtonHost();
    host.AddClickDelayEvent(m_tPowerOnWaitEnd, item, argument, code);
    host.ScheduleNextWakeup(0);
    return 0;
}

int CIRDevice::OnStateShift(CUserButton* stateButton)
{
    if (!HasPowerOnWait() || stateButton != m_pPowerOnButton)
        return 0;
    return StartPowerOnWait(m_tsPowerOnWait, POWERWAIT_POWER_ON);
}

int CIRDevice::StartPowerOnWait(CTimeSpan wait, int kind)
{
    CButtonHost& host = ButtonHost();
    ++m_nPowerOnWaits;
    m_tPowerOnWaitEnd = host.GetCurrentTime() + wait;
    if (kind != POWERWAIT_DEVICE)
        kind = POWERWAIT_POWER_ON;
    auto* marker = new CDeviceDelayButton;
    marker->SetDevice(this);
    marker->CreateButton(this, LoadResString(kind == POWERWAIT_DEVICE ? IDS_DEVICE_WAIT : IDS_POWER_ON_WAIT), BS_ICON,
                         RECT{}, kind, -1, -1);
    m_aWaitMarkers.append(marker);
    host.AddClickDelayEvent(m_tPowerOnWaitEnd, marker, 0, CLICKCODE_SHIFT_NEXT);
    host.ScheduleNextWakeup(0);
    return m_nPowerOnWaits;
}

int CIRDevice::EndPowerOnWait(CDeviceDelayButton* marker)
{
    if (m_aWaitMarkers.removeOne(marker)) {
        --m_nPowerOnWaits;
        delete marker;
    }
    return 0;
}
