#include "StandIns.h"

IMPLEMENT_SERIAL(ListedButton, CObject, kCurrentSchema)
IMPLEMENT_SERIAL(ParentStandIn, CObject, kCurrentSchema)

void RegisterStandIns()
{
    CRuntimeClass::Register(RUNTIME_CLASS(ListedButton));
    CRuntimeClass::Register(RUNTIME_CLASS(ParentStandIn));
}
