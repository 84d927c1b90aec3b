/*
 * Keeps one child flagged as the current state and sends step signals so that the appliance
 * follows. A click on the group becomes a step: Click picks the direction, Step clicks the
 * neighbouring child, and that child's TakeState calls back into ShiftTo, which moves the flag and
 * sends through StateActions. A click on a child joins this path at TakeState. Where a tracker or
 * shift signal is chosen by number, 1 is next and 2 is previous.
 */
#include "panels/StateGroup.h"

#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/SignalRows.h"
#include "panels/StateActions.h"
#include "platform/ResString.h"

#include <cstdlib>

IMPLEMENT_SERIAL(CStateGroup, CButtonGroup, kCurrentSchema)

namespace
{
constexpr UINT IDS_DEFINED = 2201;
constexpr UINT IDS_NOT_DEFINED = 2204;
constexpr UINT IDS_ERROR = 2298;
constexpr UINT IDS_SHIFT_NEXT = 2299;
constexpr UINT IDS_TRACK_NEXT = 2300;
constexpr UINT IDS_SHIFT_PREV = 2301;
constexpr UINT IDS_TRACK_PREV = 2302;
constexpr UINT IDS_CLUSTER = 2363;
} // namespace

CStateGroup::CStateGroup()
{
    m_bLabelShown = 1;
}

CStateButton* CStateGroup::StateAt(int i) const
{
    return dynamic_cast<CStateButton*>(m_pChildren.GetAt(i));
}

int CStateGroup::CurrentIndex() const
{
    // The first flagged child wins; with none flagged, the first state counts as the current one.
    for (int i = 0; i < m_pChildren.GetCount(); ++i) {
        if (CStateButton* state = StateAt(i); state && state->IsCurrentState())
            return i;
    }
    return 0;
}

BOOL CStateGroup::HasShiftSignals() const
{
    return !m_sigShiftNext.IsEmpty(0) || !m_sigShiftPrev.IsEmpty(0);
}

int CStateGroup::GetSignalCode(const QString& name)
{
    for (const auto& [id, code] :
         {std::pair{IDS_SHIFT_PREV, CLICKCODE_SHIFT_PREV}, std::pair{IDS_TRACK_NEXT, CLICKCODE_TRACK_NEXT},
          std::pair{IDS_TRACK_PREV, CLICKCODE_TRACK_PREV}}) {
        if (name == LoadResString(id))
            return code;
    }
    // An unknown name falls back to a step forward, as "[Shift Next]" itself does.
    return CLICKCODE_SHIFT_NEXT;
}

int CStateGroup::GetSignalName(WORD code, QString& out)
{
    // Tracking needs both low bits: 0x13 & 3 is 3, a tracked step back, while 0x12 & 3 is 2 and
    // still names a sending step back.
    const bool bTrack = (code & CLICKCODE_TRACK) == CLICKCODE_TRACK;
    if (code & CLICKCODE_PREV)
        out = LoadResString(bTrack ? IDS_TRACK_PREV : IDS_SHIFT_PREV);
    else
        out = LoadResString(bTrack ? IDS_TRACK_NEXT : IDS_SHIFT_NEXT);
    return int(out.size());
}

int CStateGroup::Click(DWORD flags, WORD code, LPARAM)
{
    if (const std::optional<int> taken = ClickPreamble(flags, code, ID_PICK_GROUP))
        return *taken;
    // Held back with its own code, a tracking click still only tracks when it comes back.
    if (StateActions().DeferClick(m_pDevice, this, code, 0))
        return 0;
    // Codes outside the two sets do nothing, yet the click still counts as done.
    switch (code) {
    case 0:
    case 1:
    case 2:
    case CLICKCODE_TRACK_NEXT:
        Step(1, code == CLICKCODE_TRACK_NEXT);
        break;
    case 0x10:
    case 0x11:
    case 0x12:
    case CLICKCODE_TRACK_PREV:
        Step(0, code == CLICKCODE_TRACK_PREV);
        break;
    default:
        break;
    }
    return 1;
}

void CStateGroup::Step(BOOL bNext, BOOL bTrack)
{
    const int n = m_pChildren.GetCount();
    if (n == 0 || !StateActions().CanAct(this))
        return;
    // The first command to a pending cluster member only makes it the active one.
    if (m_bClusterPending) {
        ResetClusters();
        return;
    }
    // CLICK_DIRECT keeps the child's click from being offered to a waiting dialog or property
    // sheet. The child runs its action and then calls ShiftTo, so no flag is moved here.
    m_pChildren.ClickableAt(NeighbourIndex(bNext))->Click(CLICK_DIRECT, bTrack ? CLICKCODE_TRACK : 0, 0);
}

int CStateGroup::NeighbourIndex(BOOL bNext) const
{
    const int n = m_pChildren.GetCount();
    const int cur = CurrentIndex();
    // Adding n - 1 instead of subtracting 1 keeps the index from going negative. With 4 states,
    // next from 3 is 4 % 4 = 0 and previous from 0 is 3 % 4 = 3. An empty group would divide by
    // zero, which is why Step tests the count first.
    return bNext ? (cur + 1) % n : (cur + n - 1) % n;
}

void CStateGroup::ShiftTo(CStateButton* target, int mode)
{
    // Checked here as well as in Step, because child clicks and child trackers arrive without
    // passing through Step.
    if (!StateActions().CanAct(this))
        return;
    if (m_bClusterPending) {
        ResetClusters();
        // The shared selector is switched over to this group first.
        if (mode == 0) {
            // One signal is enough to select the group: next if it is defined, otherwise previous.
            // It goes out in addition to the steps sent below.
            if (IsDefinedFor(m_sigShiftNext, m_pDevice))
                StateActions().SendSignal(m_pDevice, &m_sigShiftNext);
            else if (IsDefinedFor(m_sigShiftPrev, m_pDevice))
                StateActions().SendSignal(m_pDevice, &m_sigShiftPrev);
        }
    }
    // Tested only after the cluster part, so a click on the current state of a pending group still
    // activates the group and sends the selecting signal.
    if (target->IsCurrentState())
        return;
    // The old index has to be taken while the flag moves; afterwards it could no longer be found.
    // When no state was current it is 0, and the steps are counted from the first state.
    const int old = MoveCurrentTo(target);
    if (mode != 0)
        return;
    SendSteps(old, m_pChildren.IndexOf(target));
    // The device is told, and its wait started, only after the steps have been sent.
    StateActions().OnStateShift(m_pDevice, target);
    if (m_tsDeviceWait > 0)
        StateActions().StartDeviceWait(m_pDevice, m_tsDeviceWait);
}

int CStateGroup::MoveCurrentTo(CStateButton* target)
{
    int old = 0;
    // The loop does not stop at the first hit, so no other state stays flagged. If several were,
    // the index of the last one is returned.
    for (int i = 0; i < m_pChildren.GetCount(); ++i) {
        CStateButton* state = StateAt(i);
        if (state && state != target && state->IsCurrentState()) {
            state->SetCurrentState(0);
            old = i;
        }
    }
    target->SetCurrentState(1);
    return old;
}

// The shorter way round the cycle; equal distances go back. When the preferred direction has no signal
// the other one goes the whole way.
void CStateGroup::SendSteps(int from, int to)
{
    const int n = m_pChildren.GetCount();
    const int d = to - from;
    // The remainder takes the sign of the dividend, so fwd lies in 0 to n - 1 and back in -(n - 1)
    // to 0. With 5 states, 0 to 4 gives fwd 4 and back -1: one step back. From 4 to 1, d is -3,
    // fwd 2 and back -3: two steps forward. Equal indexes give 0 both ways and send nothing.
    const int fwd = (d + n) % n;
    const int back = (d - n) % n;
    const bool bNextDefined = IsDefinedFor(m_sigShiftNext, m_pDevice);
    const bool bPrevDefined = IsDefinedFor(m_sigShiftPrev, m_pDevice);
    bool bForward = std::abs(fwd) < std::abs(back);
    // With only the next signal defined, the move from 0 to 4 of 5 turns round and sends it four
    // times.
    if (bForward ? !bNextDefined : !bPrevDefined)
        bForward = !bForward;
    // Still undefined after the turn means that neither signal exists; the current state has moved
    // all the same, but nothing is sent.
    if (bForward ? !bNextDefined : !bPrevDefined)
        return;
    CIRSignal* signal = bForward ? &m_sigShiftNext : &m_sigShiftPrev;
    const int count = std::abs(bForward ? fwd : back);
    for (int i = 0; i < count; ++i)
        StateActions().SendSignal(m_pDevice, signal);
}

void CStateGroup::ResetClusters()
{
    // The flag is cleared here and set in the members listed, so the list must not contain this
    // group itself.
    m_bClusterPending = 0;
    RefreshView(1);
    for (int i = 0; i < m_aClusters.GetSize(); ++i) {
        if (auto* member = dynamic_cast<CStateGroup*>(m_aClusters.GetAt(i))) {
            member->SetClusterPending();
            member->RefreshView(1);
        }
    }
}

void CStateGroup::InitState()
{
    if (m_pChildren.GetCount() > 0) {
        if (CStateButton* first = StateAt(0))
            first->SetCurrentState(1);
    }
}

CUserButton* CStateGroup::AddButton(const QString& label, DWORD style, const RECT& rect, int icon, int textSize,
                                    int iconSize)
{
    // Children have to be CStateButton objects: StateAt yields null for other classes, and such a
    // child can never be found as the current state.
    return AppendButton(new CStateButton, label, style, rect, icon, textSize, iconSize);
}

void CStateGroup::CopyFrom(CButtonGroup* source)
{
    CButtonGroup::CopyFrom(source, 1);
    // Runs from the end so that a removal does not shift the entries still to be checked.
    for (int i = m_aActivators.GetUpperBound(); i >= 0; --i) {
        if (Contains(m_aActivators.GetAt(i)))
            m_aActivators.RemoveAt(i);
    }
}

int CStateGroup::ReplaceReference(CObject* oldObject, CObject* newObject)
{
    // A replacement that is not a button group reaches the cluster list as null, while the base
    // class gets the object itself.
    const int count = m_aClusters.ReplaceObject(oldObject, dynamic_cast<CButtonGroup*>(newObject));
    return count + CButtonGroup::ReplaceReference(oldObject, newObject);
}

int CStateGroup::ReportReferences(CObject* target, const ReferenceReporter& report)
{
    const int count = m_aClusters.ReportObject(target, this, IDS_CLUSTER, report);
    return count + CButtonGroup::ReportReferences(target, report);
}

void CStateGroup::UpdateListenRegistration()
{
    ButtonHost().UpdateStateTracker(this);
    CButtonGroup::UpdateListenRegistration();
}

void CStateGroup::Unlink()
{
    m_sigTrackNext.Clear(-1);
    m_sigTrackPrev.Clear(-1);
    ButtonHost().UpdateStateTracker(this);
    CButtonGroup::Unlink();
}

CIRSignal* CStateGroup::TrackerOf(int which)
{
    return which == 1 ? &m_sigTrackNext : which == 2 ? &m_sigTrackPrev : nullptr;
}

CIRSignal* CStateGroup::ShiftOf(int which)
{
    return which == 1 ? &m_sigShiftNext : which == 2 ? &m_sigShiftPrev : nullptr;
}

int CStateGroup::MatchTracker(const CIRSignal* received)
{
    const int family = m_pDevice ? m_pDevice->GetSignalFamily() : 0;
    const int unit = m_pDevice ? m_pDevice->m_nUnitCode : 0;
    // Next is tried first, so it wins if both trackers match. The result is the number that
    // ApplyTracker takes, and 0 means no match.
    for (int which : {1, 2}) {
        if (received->Matches(TrackerOf(which), family, unit))
            return which;
    }
    return 0;
}

// The appliance's own remote control stepped it: the state steps as "[Track Next]" or "[Track Prev]" do,
// running the new state's action and sending nothing.
void CStateGroup::ApplyTracker(int which)
{
    // The tracking step clicks the neighbour with code 3, which TakeState turns into ShiftTo with
    // mode -1, so no step signals go out.
    if (which == 1 || which == 2)
        Step(which == 1, 1);
}

BOOL CStateGroup::HasTracker(int which)
{
    const CIRSignal* tracker = TrackerOf(which);
    return tracker && IsDefinedFor(*tracker, m_pDevice);
}

QString CStateGroup::GetSignalStatusText(int which)
{
    const CIRSignal* tracker = TrackerOf(which);
    if (!tracker)
        return LoadResString(IDS_ERROR);
    if (!IsDefinedFor(*tracker, m_pDevice))
        return LoadResString(IDS_NOT_DEFINED);
    return tracker->GetName().isEmpty() ? LoadResString(IDS_DEFINED) : tracker->GetName();
}

BOOL CStateGroup::GetSignalDescription(QString& out, int which)
{
    // Describes the shift signals, whereas GetSignalStatusText and HasTracker use the same numbers
    // for the trackers.
    const CIRSignal* shift = ShiftOf(which);
    if (!shift || !IsDefinedFor(*shift, m_pDevice))
        return 0;
    out = shift->GetName();
    return 1;
}
