#include "panels/PanelClasses.h"

#include "panels/ColorDef.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"

void RegisterPanelClasses()
{
    CRuntimeClass::Register(RUNTIME_CLASS(CUserButtonArray));
    CRuntimeClass::Register(RUNTIME_CLASS(CColor_Def));
    CRuntimeClass::Register(RUNTIME_CLASS(CTimeTrigger));
    CRuntimeClass::Register(RUNTIME_CLASS(CUserButton));
}
