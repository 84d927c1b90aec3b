#pragma once
// The driver factory's table: for each interface type code, how to make its driver and the receive presets
// written into the slot after the driver's open. An explicit table, filled as the drivers exist.
#include "drivers/DongleSlot.h"
#include "drivers/DongleTypes.h"
#include "platform/WinTypes.h"

#include <QString>

// The status of a slot whose type code has no row (above 15); a driver's own open results are IOSTATUS_...
constexpr DWORD DONGLE_UNKNOWN_TYPE = 0xFFFFFFFF;

constexpr LONG kKeepPreset = -1; // the slot keeps what it holds

struct DRIVER_FACTORY_ROW {
    CBase_IO* (*pfnCreate)(); // a new driver, owned by the caller; null while the type's driver is not built
    LONG nRXStop;             // or kKeepPreset
    BOOL bClearDecoder;       // Debloom and PrePad become 0
};

extern const DRIVER_FACTORY_ROW g_aDriverFactory[kDongleTypeCount];

// The driver for an interface type, or null when there is none (type 0, above 15, or not built yet).
CBase_IO* CreateDongleDriver(DWORD type);
// Writes the type's receive presets into the slot; a type above 15 has none.
void ApplyReceivePresets(DONGLE_SLOT& slot);
// "<string id's text> <slot> - <type name>", the name "?????" for a type above 15.
QString DongleSlotTitle(UINT stringId, int nSlot, DWORD type);
// What a failed open tells the user: the status's text, the slot's port with the system's reason when the
// status is a system error, and the note that the program goes on without it.
QString DongleFailureText(const DONGLE_SLOT& slot);
