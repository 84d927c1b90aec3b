/*
 * Registers the runtime class of CIRSignal for archive loading.
 */
#include "drivers/DriverClasses.h"

#include "drivers/IRSignal.h"

void RegisterDriverClasses()
{
    CRuntimeClass::Register(RUNTIME_CLASS(CIRSignal));
}
