#pragma once
// Signal rows shared by the serialised button classes.
#include "drivers/IRSignal.h"
#include "platform/Archive.h"

class CIRDevice;

// Stores the signal; while a device template is saved (bNameOnly) only its description goes out.
void StoreSignal(CArchive& ar, CIRSignal& signal, bool bNameOnly);
// Files before 317 kept a trigger or tracker as a bare timing byte array.
void LoadTimingOnly(CArchive& ar, CIRSignal& signal);
// The signal is defined for the device's signal family (IR without a device).
BOOL IsDefinedFor(const CIRSignal& signal, CIRDevice* device);
