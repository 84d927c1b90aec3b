#include "panels/StateActions.h"

#include "panels/UserButton.h"

namespace
{
CStateActions g_baseActions;
CStateActions* g_pActions = &g_baseActions;
} // namespace

int CStateActions::RunButtonClick(CUserButton* button, DWORD flags, WORD code)
{
    return button->CUserButton::Click(flags, code, 0);
}

bool CStateActions::CanAct(CButtonGroup*)
{
    return true;
}

bool CStateActions::DeferClick(CIRDevice*, CQuilvaneButton*, WORD, DWORD)
{
    return false;
}

void CStateActions::SendSignal(CIRDevice*, CIRSignal*) {}

void CStateActions::OnStateShift(CIRDevice*, CUserButton*) {}

void CStateActions::StartDeviceWait(CIRDevice*, CTimeSpan) {}

CStateActions& StateActions()
{
    return *g_pActions;
}

void SetStateActions(CStateActions* actions)
{
    g_pActions = actions ? actions : &g_baseActions;
}
