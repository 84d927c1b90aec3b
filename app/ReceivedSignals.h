#pragma once
// What the main window does with a received code: the buttons whose receive trigger matches are pressed,
// released or clicked, and the state buttons and groups whose tracker matches move. Both registers are used
// on the user-interface thread only.
#include "drivers/DongleSlot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class CMessageTarget;

class CIRSignal;
class CQuilvaneButton;
class CReceivedCode;
class CUserButton;

// A button's receive trigger is set for its device's signal family.
bool HasIrTrigger(CUserButton* button);
// The received code matches the button's trigger by the rules of its device's family and unit code.
bool MatchIrTrigger(CUserButton* button, const CReceivedCode& received);

// What shows a received signal's scope: it runs modally on the signal (which it may change) under that caption.
// None registered: right Shift does nothing.
using ReceivedSignalScope = std::function<void(CIRSignal& signal, const QString& caption)>;
void RegisterReceivedSignalScope(ReceivedSignalScope run);

class CReceivedSignals
{
public:
    // Keeps the button listed exactly while its receive trigger is defined; state buttons go first.
    void UpdateSignalTrigger(CUserButton* button);
    // Keeps the object listed exactly while one of its trackers is defined.
    void UpdateStateTracker(CQuilvaneButton* object);
    bool IsEmpty() const { return m_pSignalTriggers.isEmpty() && m_pStateTrackers.isEmpty(); }
    const QList<CUserButton*>& SignalTriggers() const { return m_pSignalTriggers; }
    const QList<CQuilvaneButton*>& StateTrackers() const { return m_pStateTrackers; }

    // Acts on a received code; dropped while a properties dialog runs or a received signal's scope shows.
    // With right Shift held the scope shows the code first.
    void Dispatch(std::unique_ptr<CIRSignal> received);
    // UM_SIGNAL_RECEIVED from the slot: takes one code from its driver and acts on it.
    void Receive(DONGLE_SLOT* slot);
    // Points every driver whose slot has a type and a receive mode at window, the others at nobody;
    // true when at least one listens.
    static bool UpdateListenState(std::array<DONGLE_SLOT, kDongleSlotCount>& dongleSlots, CMessageTarget* window);

private:
    static void ShowScopeWhenAsked(CIRSignal& received);
    void RunTriggers(const CIRSignal& received);
    void MoveTrackers(const CIRSignal& received);

    QList<CUserButton*> m_pSignalTriggers;
    QList<CQuilvaneButton*> m_pStateTrackers;
    // The same objects, to tell quickly whether one is listed.
    QSet<CUserButton*> m_signalTriggerSet;
    QSet<CQuilvaneButton*> m_stateTrackerSet;
    quint64 m_nRevision = 0; // counts the changes of either register
};
