/*
 * Turns a received remote-control code into button actions and tracker moves. Two registers, each
 * an ordered list with a set for quick lookup, follow which objects have a trigger or tracker
 * defined. Receive takes a code from a slot's driver and hands it to Dispatch, which drops it
 * while a scope or properties dialog is open, may show it in the scope, then runs triggers before
 * trackers. Both walks use a copy of their register, since a click can change it.
 */
#include "app/ReceivedSignals.h"

#include "app/AppGlobals.h"
#include "drivers/Base_IO.h"
#include "panels/AsyncKeyState.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Settings.h"

#include <QThread>

namespace
{
int FamilyOf(CQuilvaneButton* object)
{
    CIRDevice* device = object->GetDevice();
    return device ? device->GetSignalFamily() : 0;
}

// Whether an object of a register's copy is still registered. Only a click changes a register, so the lookup is
// needed only after one did.
template <typename T> class CStillRegistered
{
public:
    CStillRegistered(const QSet<T*>& registered, const quint64& revision)
        : m_registered(registered), m_revision(revision), m_start(revision)
    {
    }

    // The object itself is not read, so the test also works for one that left the register and was
    // deleted during the walk.
    bool operator()(T* object) const { return m_revision == m_start || m_registered.contains(object); }

private:
    const QSet<T*>& m_registered;
    const quint64& m_revision;
    quint64 m_start;
};

// Keeps object listed exactly while wanted: appended, or put first when first; a change counts in revision.
template <typename T>
void KeepListed(QList<T*>& list, QSet<T*>& set, T* object, bool wanted, bool first, quint64& revision)
{
    // Returning here keeps an object from being listed twice and leaves the revision alone, so a
    // running walk keeps skipping the set lookup.
    if (wanted == set.contains(object))
        return;
    if (wanted) {
        // A new front entry goes before earlier ones: S2 put first into [S1, U1] gives [S2, S1,
        // U1].
        if (first)
            list.prepend(object);
        else
            list.append(object);
        set.insert(object);
    } else {
        list.removeAt(list.lastIndexOf(object));
        set.remove(object);
    }
    ++revision;
}
ReceivedSignalScope& Scope()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static ReceivedSignalScope scope;
    return scope;
}
} // namespace

bool HasIrTrigger(CUserButton* button)
{
    return !button->m_sigTrigger.IsEmpty(FamilyOf(button));
}

// Most triggers refuse the code by their key alone, without a lock: thousands are walked for every code.
bool MatchIrTrigger(CUserButton* button, const CReceivedCode& received)
{
    const CIRSignal& trigger = button->m_sigTrigger;
    trigger.PrefetchMatchKey();
    // A button without a device can be listed, as HasIrTrigger then tests family 0, but it matches
    // no code here.
    CIRDevice* device = button->GetDevice();
    if (!device)
        return false;
    const int family = device->GetSignalFamily();
    return !trigger.Refuses(received, family) && !trigger.IsEmpty(family) &&
           received.Signal().Matches(&trigger, family, device->m_nUnitCode);
}

void CReceivedSignals::UpdateSignalTrigger(CUserButton* button)
{
    // RunTriggers walks in list order, so a state button put first acts on a code before the plain
    // buttons do.
    KeepListed(m_pSignalTriggers, m_signalTriggerSet, button, HasIrTrigger(button),
               dynamic_cast<CStateButton*>(button) != nullptr, m_nRevision);
}

void CReceivedSignals::UpdateStateTracker(CQuilvaneButton* object)
{
    KeepListed(m_pStateTrackers, m_stateTrackerSet, object, object->HasTracker(1) || object->HasTracker(2), false,
               m_nRevision);
}

void RegisterReceivedSignalScope(ReceivedSignalScope run)
{
    Scope() = std::move(run);
}

void CReceivedSignals::Dispatch(std::unique_ptr<CIRSignal> received)
{
    if (!received)
        return;
    // The scope runs modally, and codes can still arrive here meanwhile; each is discarded after a
    // short sleep.
    if (g_bScopeOpen) {
        QThread::msleep(g_nMinSleep);
        return;
    }
    if (g_bModalEditActive)
        return;
    // Comes before matching because the scope may change the signal: triggers and trackers then
    // see the changed code.
    ShowScopeWhenAsked(*received);
    RunTriggers(*received);
    MoveTrackers(*received);
}

void CReceivedSignals::Receive(DONGLE_SLOT* slot)
{
    // Dispatch owns the signal from here and frees it whichever way it returns; a null one is
    // ignored there.
    if (slot && slot->pDriver)
        Dispatch(std::unique_ptr<CIRSignal>(slot->pDriver->GetReceivedSignal()));
}

bool CReceivedSignals::UpdateListenState(std::array<DONGLE_SLOT, kDongleSlotCount>& dongleSlots, CMessageTarget* window)
{
    bool listening = false;
    // The loop does not stop at the first listening slot, because the drivers after it still need
    // their window set or cleared.
    for (DONGLE_SLOT& slot : dongleSlots) {
        if (!slot.pDriver)
            continue;
        const bool listens = slot.Type > 0 && slot.RXMode > 0;
        slot.pDriver->SetReceiveWindow(listens ? window : nullptr);
        listening = listening || listens;
    }
    return listening;
}

// The first query forgets a press since an earlier one; only a key held now counts.
void CReceivedSignals::ShowScopeWhenAsked(CIRSignal& received)
{
    AsyncKeyState().GetAsyncKeyState(VK_RSHIFT);
    if (!Scope() || !(AsyncKeyState().GetAsyncKeyState(VK_RSHIFT) & 0x8000))
        return;
    g_bScopeOpen = 1;
    Scope()(received, QStringLiteral("RX Trigger Signal: [") + received.GetName() + u']');
    g_bScopeOpen = 0;
}

void CReceivedSignals::RunTriggers(const CIRSignal& received)
{
    // A click may add, remove or delete buttons: walk a copy and skip what left the register meanwhile.
    const QList<CUserButton*> triggers = m_pSignalTriggers;
    const CStillRegistered stillRegistered(m_signalTriggerSet, m_nRevision);
    const CReceivedCode code(received);
    for (CUserButton* button : triggers) {
        if (!stillRegistered(button) || !MatchIrTrigger(button, code))
            continue;
        // State 1 presses and 0 releases; any other result gives one complete click. The state is
        // read for the button's own family, so one code can act differently on two buttons.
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
    const CStillRegistered stillRegistered(m_stateTrackerSet, m_nRevision);
    for (CQuilvaneButton* object : trackers) {
        if (!stillRegistered(object))
            continue;
        const int which = object->MatchTracker(&received);
        // State 0, which releases a button in RunTriggers, moves no tracker; otherwise a press and
        // its release would move it twice.
        if (which != 0 && received.GetClass2StateBit(FamilyOf(object)) != 0)
            object->ApplyTracker(which);
    }
}
