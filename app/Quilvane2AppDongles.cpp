// The dongle slots' drivers: made by type, opened, given their receive presets and the per-type overrides,
// and closed again. A failed open is told in a box that closes itself; the program goes on without it.
#include "app/DriverFactory.h"
#include "app/Quilvane2App.h"
#include "drivers/Base_IO.h"

#include <utility>

namespace
{

constexpr UINT IDS_DONGLE = 2226;
constexpr UINT IDS_DONGLE_ERROR = 2231;
constexpr int kFailureBoxMs = 5000;

} // namespace

void CQuilvane2App::SetDriverFactory(std::function<CBase_IO*(DWORD type)> factory)
{
    m_driverFactory = std::move(factory);
}

DWORD CQuilvane2App::OpenDongleSlot(int nSlot, BOOL bResume)
{
    DONGLE_SLOT& slot = m_aDongleSlots[nSlot];
    if (bResume && slot.Type == DTYPE_CM11A)
        return 0; // kept open across stand-by
    CloseDongleSlot(nSlot, false);
    slot.dwStatus = 0;
    if (slot.Type == DTYPE_NONE)
        return 0;
    ShowWaitMessage(DongleSlotTitle(IDS_DONGLE, nSlot, slot.Type));
    if (slot.Type < DWORD(kDongleTypeCount)) {
        slot.pDriver = m_driverFactory(slot.Type);
        const DWORD status = slot.pDriver ? slot.pDriver->Open(&slot) : IOSTATUS_NOT_RECOGNIZED;
        ApplyReceivePresets(slot);
        slot.dwStatus = status;
    } else {
        slot.dwStatus = DONGLE_UNKNOWN_TYPE;
    }
    if (slot.dwStatus == 0)
        LoadDongleTypeOverrides(slot);
    else
        ReportDongleFailure(nSlot);
    ShowWaitMessage(QString());
    return slot.dwStatus;
}

// The driver of a failed open has started nothing, so it is destroyed without being closed.
void CQuilvane2App::ReportDongleFailure(int nSlot)
{
    DONGLE_SLOT& slot = m_aDongleSlots[nSlot];
    slot.strFailure = slot.pDriver ? slot.pDriver->OpenFailure() : QString();
    delete std::exchange(slot.pDriver, nullptr);
    m_pShell->MessageBox(DongleFailureText(slot), DongleSlotTitle(IDS_DONGLE_ERROR, nSlot, slot.Type),
                         MsgIcon::Exclamation, kFailureBoxMs);
}

void CQuilvane2App::CloseDongleSlot(int nSlot, BOOL bKeepCM11A)
{
    DONGLE_SLOT& slot = m_aDongleSlots[nSlot];
    if ((bKeepCM11A && slot.Type == DTYPE_CM11A) || !slot.pDriver)
        return;
    slot.pDriver->Close(); // stops and joins the driver's threads
    delete std::exchange(slot.pDriver, nullptr);
}
