#include "app/ReceivedSignals.h"

#include "app/AppGlobals.h"
#include "drivers/Base_IO.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"

namespace
{
int FamilyOf(CQuilvaneButton* object)
{
    CIRDevice* device = object->GetDevice();
    return device ? device->GetSignalFamily() : 0;
}
} // namespace

bool HasIrTrigger(CUserButton* button)
{
    return !button->m_sigTrigger.IsEmpty(FamilyOf(button));
}

bool MatchIrTrigger(CUserButton* button, const CIRSignal& received)
{
    CIRDevice* device = button->GetDevice();
    return device && HasIrTrigger(button) &&
           received.Matches(&button->m_sigTrigger, device->GetSignalFamily(), device->m_nUnitCode);
}

void CReceivedSignals::UpdateSignalTrigger(CUserButton* button)
{
    const qsizetype at = m_pSignalTriggers.lastIndexOf(button);
    const bool wanted = HasIrTrigger(button);
    if (wanted && at < 0) {
        if (dynamic_cast<CStateButton*>(button))
            m_pSignalTriggers.prepend(button);
        else
            m_pSignalTriggers.append(button);
    } else if (!wanted && at >= 0) {
        m_pSignalTriggers.removeAt(at);
    }
}

void CReceivedSignals::UpdateStateTracker(CQuilvaneButton* object)
{
    const qsizetype at = m_pStateTrackers.lastIndexOf(object);
    const bool wanted = object->HasTracker(1) || object->HasTracker(2);
    if (wanted && at < 0)
        m_pStateTrackers.append(object);
    else if (!wanted && at >= 0)
        m_pStateTrackers.removeAt(at);
}

void CReceivedSignals::Dispatch(std::unique_ptr<CIRSignal> received)
{
    if (!received || g_bModalEditActive)
        return;
    RunTriggers(*received);
    MoveTrackers(*received);
}

void CReceivedSignals::Receive(DONGLE_SLOT* slot)
{
    if (slot && slot->pDriver)
        Dispatch(std::unique_ptr<CIRSignal>(slot->pDriver->GetReceivedSignal()));
}

bool CReceivedSignals::UpdateListenState(std::array<DONGLE_SLOT, kDongleSlotCount>& dongleSlots, CMessageTarget* window)
{
    bool listening = false;
    for (DONGLE_SLOT& slot : dongleSlots) {
        if (!slot.pDriver)
            continue;
        const bool listens = slot.Type > 0 && slot.RXMode > 0;
        slot.pDriver->SetReceiveWindow(listens ? window : nullptr);
        listening = listening || listens;
    }
    return listening;
}

void CReceivedSignals::RunTriggers(const CIRSignal& received)
{
    // A click may add, remove or delete buttons: walk a copy and skip what left the register meanwhile.
    const QList<CUserButton*> triggers = m_pSignalTriggers;
    for (CUserButton* button : triggers) {
        if (!m_pSignalTriggers.contains(button) || !MatchIrTrigger(button, received))
            continue;
        switch (received.GetClass2StateBit(FamilyOf(button))) {
        case 1:
            button->Press();
            break;
        case 0:
            button->Release();
            break;
        default:
            button->Click(0, 0, 0);
        }
    }
}

void CReceivedSignals::MoveTrackers(const CIRSignal& received)
{
    const QList<CQuilvaneButton*> trackers = m_pStateTrackers;
    for (CQuilvaneButton* object : trackers) {
        if (!m_pStateTrackers.contains(object))
            continue;
        const int which = object->MatchTracker(&received);
        if (which != 0 && received.GetClass2StateBit(FamilyOf(object)) != 0)
            object->ApplyTracker(which);
    }
}
