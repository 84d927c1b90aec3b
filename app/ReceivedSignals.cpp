#include "app/ReceivedSignals.h"

#include "app/AppGlobals.h"
#include "drivers/Base_IO.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"

#include <QSet>

namespace
{
int FamilyOf(CQuilvaneButton* object)
{
    CIRDevice* device = object->GetDevice();
    return device ? device->GetSignalFamily() : 0;
}
// Whether an object of a register's copy is still registered. Only a click changes a register, so the lookup is
// needed only after one did, and then in a set made once per change: with thousands of triggers a search of
// the register for each would take longer than the matching.
template <typename T> class CStillRegistered
{
public:
    CStillRegistered(const QList<T*>& registered, const quint64& revision)
        : m_registered(registered), m_revision(revision), m_start(revision), m_seen(revision)
    {
    }

    bool operator()(T* object)
    {
        if (m_revision == m_start)
            return true;
        if (m_seen != m_revision) {
            m_set = QSet<T*>(m_registered.cbegin(), m_registered.cend());
            m_seen = m_revision;
        }
        return m_set.contains(object);
    }

private:
    const QList<T*>& m_registered;
    const quint64& m_revision;
    quint64 m_start;
    quint64 m_seen;
    QSet<T*> m_set;
};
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
        ++m_nRevision;
    } else if (!wanted && at >= 0) {
        m_pSignalTriggers.removeAt(at);
        ++m_nRevision;
    }
}

void CReceivedSignals::UpdateStateTracker(CQuilvaneButton* object)
{
    const qsizetype at = m_pStateTrackers.lastIndexOf(object);
    const bool wanted = object->HasTracker(1) || object->HasTracker(2);
    if (wanted && at < 0) {
        m_pStateTrackers.append(object);
        ++m_nRevision;
    } else if (!wanted && at >= 0) {
        m_pStateTrackers.removeAt(at);
        ++m_nRevision;
    }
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
    CStillRegistered stillRegistered(m_pSignalTriggers, m_nRevision);
    for (CUserButton* button : triggers) {
        if (!stillRegistered(button) || !MatchIrTrigger(button, received))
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
    CStillRegistered stillRegistered(m_pStateTrackers, m_nRevision);
    for (CQuilvaneButton* object : trackers) {
        if (!stillRegistered(object))
            continue;
        const int which = object->MatchTracker(&received);
        if (which != 0 && received.GetClass2StateBit(FamilyOf(object)) != 0)
            object->ApplyTracker(which);
    }
}
