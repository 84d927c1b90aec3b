/*
 * Forwards the outward steps of a state change to the button, the group and the device through one
 * replaceable object. Without a device, signals and waits are dropped and no click is deferred.
 */
#include "panels/StateActions.h"

#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

namespace
{
CStateActions g_baseActions;
CStateActions* g_pActions = &g_baseActions;
} // namespace

int CStateActions::RunButtonClick(CUserButton* button, DWORD flags, WORD code)
{
    // The qualified call avoids virtual dispatch: a plain Click would land in CStateButton::Click,
    // which calls this method, and recurse without end.
    return button->CUserButton::Click(flags, code, 0);
}

bool CStateActions::CanAct(CButtonGroup* group)
{
    return group->CanAct(1);
}

bool CStateActions::DeferClick(CIRDevice* device, CQuilvaneButton* object, WORD code, LPARAM argument)
{
    // The device answers 0 when it has taken the click, so the result is inverted here.
    return device && device->DeferClick(dynamic_cast<CObject*>(object), code, argument) == 0;
}

void CStateActions::SendSignal(CIRDevice* device, CIRSignal* signal)
{
    if (device)
        device->SendSignal(signal, nullptr);
}

void CStateActions::OnStateShift(CIRDevice* device, CUserButton* target)
{
    if (device)
        device->OnStateShift(target);
}

void CStateActions::StartDeviceWait(CIRDevice* device, CTimeSpan wait)
{
    if (device)
        device->StartPowerOnWait(wait, POWERWAIT_DEVICE);
}

CStateActions& StateActions()
{
    return *g_pActions;
}

void SetStateActions(CStateActions* actions)
{
    g_pActions = actions ? actions : &g_baseActions;
}
