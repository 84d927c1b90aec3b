/*
 * Hands the runtime classes of the panel library to the CRuntimeClass registry, one call for each
 * class, derived button classes included. It creates no objects. A new serialisable panel class
 * needs its own line here before a file that holds one is loaded.
 */
#include "panels/PanelClasses.h"

#include "panels/ButtonGroup.h"
#include "panels/ColorDef.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/StateGroup.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButtonArray.h"

void RegisterPanelClasses()
{
    CRuntimeClass::Register(RUNTIME_CLASS(CUserButtonArray));
    CRuntimeClass::Register(RUNTIME_CLASS(CColor_Def));
    CRuntimeClass::Register(RUNTIME_CLASS(CTimeTrigger));
    CRuntimeClass::Register(RUNTIME_CLASS(CUserButton));
    CRuntimeClass::Register(RUNTIME_CLASS(CClickDelayUserButton));
    CRuntimeClass::Register(RUNTIME_CLASS(CClickDelayButton));
    CRuntimeClass::Register(RUNTIME_CLASS(CDeviceDelayButton));
    CRuntimeClass::Register(RUNTIME_CLASS(CButtonGroup));
    CRuntimeClass::Register(RUNTIME_CLASS(CStateButton));
    CRuntimeClass::Register(RUNTIME_CLASS(CStateGroup));
    CRuntimeClass::Register(RUNTIME_CLASS(CIRDevice));
}
