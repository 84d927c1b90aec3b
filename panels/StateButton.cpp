/*
 * Runs a state button's own action and then hands the state change to its group. Click goes
 * through StateActions to the user button's click, and only a nonzero result leads on to
 * TakeState, which defers the change or calls the group's ShiftTo; that in turn calls
 * SetCurrentState on the states it changes. A received tracker signal skips the action:
 * ApplyTracker calls ShiftTo in tracking mode.
 */
#include "panels/StateButton.h"

#include "panels/UserButtonView.h"

#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/SignalRows.h"
#include "panels/StateActions.h"
#include "panels/StateGroup.h"
#include "platform/ResString.h"

IMPLEMENT_SERIAL(CStateButton, CUserButton, kCurrentSchema)

namespace
{
constexpr UINT IDS_DEFINED = 2201;
constexpr UINT IDS_NOT_DEFINED = 2204;
constexpr UINT IDS_TRACK = 2290;
constexpr DWORD kOldStyleBit = 0x4;
} // namespace

CStateGroup* CStateButton::Group() const
{
    return dynamic_cast<CStateGroup*>(m_pParentView);
}

void CStateButton::SetCurrentState(BOOL bCurrent)
{
    // Both sides are reduced to truth values, so 1 and another nonzero value count as the same
    // state. The host is told before the member changes.
    if (!m_bCurrent != !bCurrent)
        ButtonHost().NotifyStateChange(this, bCurrent);
    m_bCurrent = bCurrent;
    if (CUserButtonView* view = GetView())
        view->update(); // the current state shows pushed
}

int CStateButton::GetSignalCode(const QString& name)
{
    return name == LoadResString(IDS_TRACK) ? CLICKCODE_TRACK : 0;
}

int CStateButton::GetSignalName(WORD code, QString& out)
{
    out = code == CLICKCODE_TRACK ? LoadResString(IDS_TRACK) : QString();
    return int(out.size());
}

void CStateButton::Press()
{
    Click(0, 0, 0);
}

void CStateButton::Release() {}

int CStateButton::Click(DWORD flags, WORD code, LPARAM)
{
    if (!m_pParentView || !StateActions().RunButtonClick(this, flags, code))
        return 0;
    return TakeState(code);
}

int CStateButton::TakeState(WORD code)
{
    // Sets the flag to its own value: nothing is notified, but the view repaints and shows the
    // right pushed look even if the shift is deferred or refused.
    SetCurrentState(m_bCurrent);
    CStateGroup* group = Group();
    if (!group)
        return 0;
    // Deferred with the ignore code: at the wait's end the state changes without the action running again.
    // A tracking click sends nothing, so it is never held back (its replay would be a shift that sends).
    const bool bTrack = (code & CLICKCODE_TRACK) == CLICKCODE_TRACK;
    // Only a change that could send is deferred. In the replay, 0xF1 & 3 is 1 and not 3, so it
    // counts as a sending shift and not as tracking.
    if (!bTrack && !m_bCurrent && group->HasShiftSignals() &&
        StateActions().DeferClick(m_pDevice, this, CLICKCODE_IGNORE, 0))
        return 0;
    // ShiftTo is called for the current state too, because a pending cluster member must still
    // become active.
    group->ShiftTo(this, bTrack ? -1 : 0);
    return 1;
}

void CStateButton::CreateView()
{
    CUserButton::CreateView();
    SetCurrentState(m_bCurrent);
}

void CStateButton::UpdateListenRegistration()
{
    ButtonHost().UpdateStateTracker(this);
    CUserButton::UpdateListenRegistration();
}

void CStateButton::ApplyTracker(int which)
{
    // Goes straight to ShiftTo, so the button's action does not run; the group's ApplyTracker, in
    // contrast, clicks the neighbouring state and runs it.
    if (CStateGroup* group = Group(); group && which != 0)
        group->ShiftTo(this, 1);
}

int CStateButton::MatchTracker(const CIRSignal* received)
{
    const int family = m_pDevice ? m_pDevice->GetSignalFamily() : 0;
    return received->Matches(&m_sigTracker, family, m_pDevice ? m_pDevice->m_nUnitCode : 0);
}

BOOL CStateButton::HasTracker(int)
{
    return IsDefinedFor(m_sigTracker, m_pDevice);
}

QString CStateButton::GetSignalStatusText(int)
{
    if (!IsDefinedFor(m_sigTracker, m_pDevice))
        return LoadResString(IDS_NOT_DEFINED);
    const QString name = m_sigTracker.GetName();
    return name.isEmpty() ? LoadResString(IDS_DEFINED) : name;
}

void CStateButton::Unlink()
{
    // Cleared before the host is told, so that the update finds the tracker already empty.
    m_sigTracker.Clear(-1);
    ButtonHost().UpdateStateTracker(this);
    CUserButton::Unlink();
}

void CStateButton::CopyFrom(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk)
{
    if (source == this)
        return;
    if (auto* state = dynamic_cast<CStateButton*>(source)) {
        m_sigTracker.CopyFrom(&state->m_sigTracker, -1);
        ButtonHost().UpdateStateTracker(this);
    }
    CUserButton::CopyFrom(source, bCopyActivators, bNoAsk);
}

void CStateButton::Serialize(CArchive& ar)
{
    CUserButton::Serialize(ar);
    if (ar.IsStoring()) {
        ar << DWORD(m_bCurrent);
        StoreSignal(ar, m_sigTracker, ButtonHost().IsSavingTemplate());
        return;
    }
    const int version = g_nConfigVersion;
    DWORD current = 0;
    ar >> current;
    m_bCurrent = BOOL(current);
    // Files from 229 to 316 hold the name first and then the bare timing; older ones have no
    // tracker row, and nothing may be read for it. A file of version 300 takes the middle branch,
    // then converts its timing and drops the old style bit below.
    if (version >= 317) {
        m_sigTracker.Serialize(ar);
    } else if (version > 228) {
        QString description;
        ar >> description;
        m_sigTracker.SetName(description);
        LoadTimingOnly(ar, m_sigTracker);
    }
    if (version < 315)
        m_sigTracker.ConvertOldTiming();
    if (version < 331)
        m_dwStyle &= ~kOldStyleBit;
}

void CStateButton::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    CUserButton::Export(ex);
    ex.WriteDword(DWORD(m_bCurrent));
    ex.WriteObject(&m_sigTracker);
}
