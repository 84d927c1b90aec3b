/*
 * Writes and reads signals as archive rows for the button classes, and tests whether a signal is
 * defined for a device.
 */
#include "panels/SignalRows.h"

#include "panels/IRDevice.h"

void StoreSignal(CArchive& ar, CIRSignal& signal, bool bNameOnly)
{
    if (!bNameOnly) {
        signal.Serialize(ar);
        return;
    }
    // A temporary that carries only the name goes through the same Serialize, so the row keeps its
    // layout.
    CIRSignal nameOnly;
    nameOnly.SetName(signal.GetName());
    nameOnly.Serialize(ar);
}

void LoadTimingOnly(CArchive& ar, CIRSignal& signal)
{
    QByteArray timing;
    ar.SerializeBytes(timing);
    signal.SetData(timing, 0, 0, 1);
}

BOOL IsDefinedFor(const CIRSignal& signal, CIRDevice* device)
{
    return !signal.IsEmpty(device ? device->GetSignalFamily() : 0);
}
