/*
 * Turns a device's stored band field, its slots' dongle types and their ticks into plain values
 * that tab pages can show or save. The slot functions look each type up through TypeInfo, so an
 * unknown type number drops out rather than indexing past the type table. Nothing is kept between
 * calls; only the zone list reaches beyond tables and arguments, by asking open drivers.
 */
#include "editors/DeviceTabRules.h"

#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"

namespace
{

const DONGLE_TYPE_INFO* TypeInfo(DWORD dwType)
{
    return dwType < DWORD(kDongleTypeCount) ? &g_aDongleTypes[dwType] : nullptr;
}

} // namespace

BandRadios BandFieldToRadios(int nField, int nDefaultKHz)
{
    if (nField < kBandCustom && nField >= 0)
        return {nField, nDefaultKHz};
    // Field 38 gives Custom with 38 kHz; field 3 gives Custom with 0, which BandRadiosToField
    // turns back into 3. The default fills the kHz value only for low and high.
    return {kBandCustom, nField == kBandFieldCustomNoValue ? 0 : nField};
}

int BandRadiosToField(const BandRadios& radios)
{
    if (radios.nChoice == kBandLow || radios.nChoice == kBandHigh)
        return radios.nChoice;
    return radios.nCustomKHz == 0 ? kBandFieldCustomNoValue : radios.nCustomKHz;
}

int CarrierForTickedSlots(int nCustomKHz, const DongleSlotTypes& types, const DongleTicks& ticked)
{
    if (nCustomKHz >= kMinCustomKHz)
        return nCustomKHz;
    bool bZeroAllowed = true;
    for (int i = 0; i < kDongleSlotCount; ++i) {
        if (ticked[i] && types[i] != DWORD(DTYPE_WINMCE))
            bZeroAllowed = false;
    }
    // A negative carrier also becomes 15, even when 0 would be allowed.
    return nCustomKHz == 0 && bZeroAllowed ? 0 : kMinCustomKHz;
}

int CarrierKHzOfDivider(DWORD dwDivider)
{
    if (dwDivider == 0)
        return kNoDongleBandKHz;
    // The first division gives tenths of a kHz, and adding 5 rounds to the nearest whole: divider
    // 211 gives 379, then 384 / 10 = 38.
    return int((80000 / dwDivider + 5) / 10);
}

DongleTicks EnabledDongleRows(const DongleSlotTypes& types, const DongleTicks& ticked)
{
    int nFamily = -1;
    for (int i = 0; i < kDongleSlotCount && nFamily < 0; ++i) {
        if (ticked[i] && types[i] != DWORD(DTYPE_NONE) && TypeInfo(types[i]))
            nFamily = TypeInfo(types[i])->nSignalFamily;
    }
    DongleTicks enabled{};
    for (int i = 0; i < kDongleSlotCount; ++i) {
        const DONGLE_TYPE_INFO* info = TypeInfo(types[i]);
        enabled[i] = types[i] != DWORD(DTYPE_NONE) && info && (nFamily < 0 || info->nSignalFamily == nFamily);
    }
    return enabled;
}

BandControls BandControlsForTicks(const DongleSlotTypes& types, const DongleTicks& ticked)
{
    BandControls c;
    for (int i = 0; i < kDongleSlotCount; ++i) {
        const DONGLE_TYPE_INFO* info = TypeInfo(types[i]);
        if (!ticked[i] || !info)
            continue;
        // The first ticked slot outside the X10 family governs at once, even over X10 slots before
        // it.
        if (info->nSignalFamily != SIGFAM_X10) {
            c.nGoverningSlot = i;
            break;
        }
        // Among X10 slots the one with most band choices governs, and a tie keeps the earlier.
        // Testing for -1 first keeps it from being used as an index.
        if (c.nGoverningSlot < 0 || info->nBandChoices > g_aDongleTypes[types[c.nGoverningSlot]].nBandChoices)
            c.nGoverningSlot = i;
    }
    if (c.nGoverningSlot >= 0) {
        const DONGLE_TYPE_INFO& info = g_aDongleTypes[types[c.nGoverningSlot]];
        c.bX10Texts = info.nSignalFamily == SIGFAM_X10;
        c.bDelayFactor = info.nSignalFamily == SIGFAM_IR;
        c.bBandLowHigh = info.nBandChoices == 1 || info.nBandChoices == 2;
        c.bBandCustom = info.nBandChoices == 2;
        c.bX10Fixed = info.nBandChoices == 3;
        c.bX10Bands = info.nBandChoices == 4;
    }
    c.bLowHighEnabled = c.bBandLowHigh || c.bX10Bands;
    c.bCustomEnabled = c.bBandCustom || c.bX10Bands;
    return c;
}

ZoneList ZonesForTickedSlots(const std::array<DONGLE_SLOT, kDongleSlotCount>& dongleSlots, const DongleTicks& ticked)
{
    ZoneList list;
    for (int i = 0; i < kDongleSlotCount; ++i) {
        const DONGLE_TYPE_INFO* info = TypeInfo(dongleSlots[i].Type);
        if (!ticked[i] || !info)
            continue;
        // A negative zone count in the table means the driver must be asked.
        if (info->nZones >= 0) {
            for (int z = 1; z <= info->nZones; ++z)
                list.zones << QString::number(z);
        } else if (CBase_IO* driver = dongleSlots[i].pDriver) {
            const int nCount = driver->GetZoneCount();
            // Unusable zones keep their place as "--", so later entries stay in position.
            for (int z = 0; z < nCount; ++z)
                list.zones << (driver->IsZoneUsable(z) ? QString::number(z + 1) : QStringLiteral("--"));
        }
        list.nCodeTotal += info->nCodeCount;
        list.bAnyIR = list.bAnyIR || info->nSignalFamily == SIGFAM_IR;
    }
    return list;
}

int ClampZoneChoice(int nZone, int nZoneCount)
{
    // nZoneCount itself is valid, since 0 is "ALL" and zones count from 1.
    return nZone < 0 || nZone > nZoneCount ? 0 : nZone;
}
