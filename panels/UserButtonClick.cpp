// The user button's click: the activator check, the five actions and the press state.
#include "panels/Activators.h"
#include "panels/AsyncKeyState.h"
#include "panels/ButtonHost.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/OpenProgram.h"
#include "panels/UserButton.h"
#include "panels/WaitCursor.h"
#include "platform/ResString.h"

#include <QCursor>
#include <QGuiApplication>

namespace
{
constexpr UINT IDS_MACRO_ABORTED = 2200;
constexpr UINT IDS_NO_HOLD = 2373;

int FamilyOf(CIRDevice* device)
{
    // Without a device the button's signals are looked up in the SIGFAM_IR family.
    return device ? device->GetSignalFamily() : SIGFAM_IR;
}

// Escape is down, or was pressed since the previous query.
bool EscapePressed()
{
    return (AsyncKeyState().GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
}
} // namespace

BOOL CUserButton::CanAct(BOOL bShowMessage)
{
    return ParentAllows(m_pParentView, bShowMessage) && OwnActivatorsAllow(m_activators, bShowMessage);
}

void CUserButton::SendCommand(CUserButton* holdOwner)
{
    if (m_pDevice)
        m_pDevice->SendSignal(&m_sigCommand, holdOwner);
}

int CUserButton::Click(DWORD flags, WORD code, LPARAM argument)
{
    // A value from the preamble ends the click before activators or action are looked at.
    if (const auto early = ClickPreamble(flags, code, ID_PICK_BUTTON))
        return *early;
    if (!CanAct(1))
        return 0;
    // The argument names the button whose press sustains a hold. A macro passes its own on:
    // pressing A makes A the argument, so a held send among A's steps repeats while A is held. It
    // is cast back without adjustment, so it must be made from a CUserButton pointer, not from a
    // base class pointer.
    if (!argument)
        argument = reinterpret_cast<LPARAM>(this);
    switch (m_nAction) {
    case ACTION_SEND:
    case ACTION_SEND_HOLD: {
        const bool bHold = m_nAction == ACTION_SEND_HOLD && code != CLICKCODE_NO_HOLD;
        CUserButton* holdOwner = bHold ? reinterpret_cast<CUserButton*>(argument) : nullptr;
        // Zero ends this click with nothing sent now.
        if (m_pDevice && m_pDevice->DeferClick(this, code, reinterpret_cast<LPARAM>(holdOwner)) == 0)
            return 0;
        SendCommand(holdOwner);
        break;
    }
    case ACTION_MACRO:
        return RunMacro(code, argument);
    case ACTION_RUN:
        if (!m_keyAction.m_strProgram.isEmpty())
            OpenProgram(m_keyAction.m_strProgram, m_keyAction.m_strArguments, m_keyAction.m_strDirectory);
        break;
    case ACTION_KEYBOARD:
        PlayKeys();
        break;
    default:
        break;
    }
    return 1;
}

// Steps run in order on this thread; a delay step postpones the steps after it to the scheduler. A step
// that is a macro runs whole before the next, with delays of its own.
int CUserButton::RunMacro(WORD code, LPARAM argument)
{
    if (m_macroSteps.GetSize() == 0)
        return 1;
    // This also ends a macro that reaches itself through its steps: the inner click returns 0 and
    // the outer run goes on.
    if (m_bMacroRunning)
        return 0;
    m_bMacroRunning = 1;
    const CWaitCursor waitCursor;
    EscapePressed(); // an earlier press must not abort this run
    CButtonHost& host = ButtonHost();
    CTimeSpan total = 0;
    for (int i = 0; i < m_macroSteps.GetSize(); ++i) {
        CObject* object = m_macroSteps.GetAt(i);
        CQuilvaneButton* step = AsClickable(object);
        // The run's code is merged into the step's: a step with code 0 in a macro clicked with
        // CLICKCODE_NO_HOLD is itself clicked with CLICKCODE_NO_HOLD.
        const WORD stepCode = WORD(m_macroSteps.GetCodeAt(i) | code);
        // total sums the delays met so far. For A, delay 500, B, delay 200, C: A is clicked at
        // once, B is queued for 500 from now and C for 700.
        if (object->IsKindOf(RUNTIME_CLASS(CClickDelayUserButton)))
            total += step->GetDelay();
        else if (total == 0)
            step->Click(CLICK_DIRECT, stepCode, argument);
        else
            host.AddClickDelayEvent(host.GetCurrentTime() + total, object, argument, stepCode);
        if (EscapePressed()) {
            host.ShowStatusMessage(LoadResString(IDS_MACRO_ABORTED), 3000, 0);
            break;
        }
    }
    // Needed after an Escape too, as steps queued before it are still with the host.
    if (total != 0)
        host.ScheduleNextWakeup(0);
    // Cleared when the loop ends, not when the queued steps have run, so a new run may start while
    // they wait.
    m_bMacroRunning = 0;
    return 1;
}

void CUserButton::PlayKeys()
{
    if (m_keyAction.m_strProgram.isEmpty())
        return;
    CButtonHost& host = ButtonHost();
    // The host is handed the address of this button's own data, so mode and program path are
    // filled in before queueing.
    m_keyAction.m_nMode = KEYMODE_PLAY;
    m_keyAction.m_strExePath = host.GetProgramForFile(m_keyAction.m_strProgram);
    host.QueueKeyAction(&m_keyAction);
}

void CUserButton::Press()
{
    SetPressed(1);
    Click(0, CLICKCODE_SHIFT_NEXT, 0);
}

void CUserButton::Release()
{
    SetPressed(0);
}

int CUserButton::GetSignalCode(const QString& name)
{
    return name == LoadResString(IDS_NO_HOLD) ? CLICKCODE_NO_HOLD : 0;
}

int CUserButton::GetSignalName(WORD code, QString& out)
{
    out = (code == CLICKCODE_NO_HOLD && m_nAction == ACTION_SEND_HOLD) ? LoadResString(IDS_NO_HOLD) : QString();
    return int(out.size());
}

BOOL CUserButton::GetSignalDescription(QString& out, int)
{
    // An undefined signal leaves out untouched.
    if (m_sigCommand.IsEmpty(FamilyOf(m_pDevice)))
        return 0;
    out = m_sigCommand.GetName();
    return 1;
}

BOOL CUserButton::HasIrTrigger()
{
    return !m_sigTrigger.IsEmpty(FamilyOf(m_pDevice));
}

BOOL CUserButton::GetIrTriggerDescription(QString& out)
{
    if (!HasIrTrigger())
        return 0;
    out = m_sigTrigger.GetName();
    return 1;
}

BOOL CUserButton::MatchIrTrigger(const CIRSignal* received)
{
    if (!received)
        return 0;
    // Without a device the match uses unit code 0.
    return received->Matches(&m_sigTrigger, FamilyOf(m_pDevice), m_pDevice ? m_pDevice->m_nUnitCode : 0);
}
