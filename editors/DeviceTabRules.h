#pragma once
// The rules of the device property tabs without widgets: the band field and its radios, the carrier shown and
// saved, which dongles may be ticked together, the band controls the ticked dongles offer and the zone list.
#include "drivers/DongleSlot.h"

#include <QString>
#include <QStringList>

#include <array>

// The device's band field: 0 low, 1 high, 3 custom with no value, anything else a carrier in kHz.
constexpr int kBandLow = 0;
constexpr int kBandHigh = 1;
constexpr int kBandCustom = 2;
constexpr int kBandFieldCustomNoValue = 3;
constexpr int kMinCustomKHz = 15;
constexpr int kNoDongleBandKHz = 39;

struct BandRadios {
    int nChoice = kBandLow; // kBandLow, kBandHigh or kBandCustom
    int nCustomKHz = 32;    // shown in the kHz box while Custom is chosen
};

BandRadios BandFieldToRadios(int nField, int nDefaultKHz = 32);
int BandRadiosToField(const BandRadios& radios);

using DongleTicks = std::array<bool, kDongleSlotCount>;
using DongleSlotTypes = std::array<DWORD, kDongleSlotCount>;

// The custom carrier saved for the ticked slots: below 15 kHz becomes 15, whichever slots are ticked (so a
// small value is never saved as a band code); only a "Win MCE" slot, or no slot, keeps 0 (custom, no value).
int CarrierForTickedSlots(int nCustomKHz, const DongleSlotTypes& types, const DongleTicks& ticked);

// The carrier in whole kHz of an 8 MHz divider; the no-dongle value when the divider is unset.
int CarrierKHzOfDivider(DWORD dwDivider);

// Which rows of the dongle list can be ticked: the family of the first ticked row's type rules; without one
// every configured slot can. Empty slots never can.
DongleTicks EnabledDongleRows(const DongleSlotTypes& types, const DongleTicks& ticked);

// What the ticked dongles make of the band group.
struct BandControls {
    int nGoverningSlot = -1; // -1: none ticked
    bool bBandLowHigh = false;
    bool bBandCustom = false;
    bool bX10Bands = false;
    bool bX10Fixed = false;
    bool bX10Texts = false;    // "X10 Band" with "PL", "RF", "PL+RF"
    bool bDelayFactor = false; // the delay factor applies to IR dongles only
    bool bLowHighEnabled = false;
    bool bCustomEnabled = false;
};
BandControls BandControlsForTicks(const DongleSlotTypes& types, const DongleTicks& ticked);

// The zone list of the Advanced tab for the ticked slots ("ALL" not included), the receive code total and
// whether any ticked slot is an IR dongle. A slot that asks its driver for zones but has none open (its open
// failed) has no zones.
struct ZoneList {
    QStringList zones;
    int nCodeTotal = 0;
    bool bAnyIR = false;
};
ZoneList ZonesForTickedSlots(const std::array<DONGLE_SLOT, kDongleSlotCount>& dongleSlots, const DongleTicks& ticked);

// A zone choice outside the list becomes 0 ("ALL").
int ClampZoneChoice(int nZone, int nZoneCount);
