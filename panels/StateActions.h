#pragma once
// What a state change needs beyond the state group itself: running a state button's own click, the
// group's activator check, deferring a click behind the device's power-on wait, sending a step signal,
// telling the device of the shift and starting a device wait. The base does each through the user button,
// the group and the device; tests of state changes alone install a fake.
#include "panels/QuilvaneButton.h"

class CButtonGroup;
class CIRDevice;
class CIRSignal;
class CUserButton;

class CStateActions
{
public:
    virtual ~CStateActions() = default;

    // The user button's own click (activators, action) of a state button; 0 when it refused.
    virtual int RunButtonClick(CUserButton* button, DWORD flags, WORD code);
    // The group's activators let it act.
    virtual bool CanAct(CButtonGroup* group);
    // True when the device's power-on wait runs and took the click for its end.
    virtual bool DeferClick(CIRDevice* device, CQuilvaneButton* object, WORD code, LPARAM argument);
    // Sends the signal once through the device, with no hold owner.
    virtual void SendSignal(CIRDevice* device, CIRSignal* signal);
    // The group moved to target by sending (the device's power-on wait when target is its power-on button).
    virtual void OnStateShift(CIRDevice* device, CUserButton* target);
    // Starts the device wait that follows a state shift.
    virtual void StartDeviceWait(CIRDevice* device, CTimeSpan wait);
};

// The installed implementation, or the base when none is.
CStateActions& StateActions();
// Installs actions (not owned); null goes back to the base.
void SetStateActions(CStateActions* actions);
