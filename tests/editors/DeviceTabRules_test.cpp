/*
 * Table-driven checks of the rules that turn dongle slots, ticks and the stored band field into
 * what the device tab shows and saves. The tests call the rule functions directly, with slot
 * types, ticks or slots built in place. The carrier test passes its result on to
 * BandRadiosToField, because a carrier is only right if it can also be stored without being
 * mistaken for a band choice. Ticks and Ticked translate between slot numbers, tick arrays and the
 * 0/1 strings that serve as expected values and failure messages.
 */
#include "editors/DeviceTabRules.h"

#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"

#include <gtest/gtest.h>

namespace
{

constexpr DongleTicks kNone{false, false, false, false};

DongleTicks Ticks(std::initializer_list<int> slotList)
{
    // Slots that are not listed stay false. The numbers index the array directly, so they must be
    // 0 to 3.
    DongleTicks t{};
    for (int s : slotList)
        t[s] = true;
    return t;
}

// Slot 0 is the leftmost digit: Ticks({0, 2}) reads "1010".
QString Ticked(const DongleTicks& t)
{
    QString s;
    for (bool b : t)
        s += b ? u'1' : u'0';
    return s;
}

} // namespace

TEST(DeviceTabRules, TheBandFieldMapsToTheRadiosAndBack)
{
    struct Case {
        int nField;
        int nChoice;
        int nKHz;
    } cases[] = {
        {0, kBandLow, 32}, {1, kBandHigh, 32}, {3, kBandCustom, 0}, {40, kBandCustom, 40}, {2, kBandCustom, 2},
    };
    for (const Case& c : cases) {
        const BandRadios r = BandFieldToRadios(c.nField);
        EXPECT_EQ(r.nChoice, c.nChoice) << "field " << c.nField;
        // The carrier counts only for the custom choice, so nKHz is not compared in the Low and
        // High rows.
        if (c.nChoice == kBandCustom)
            EXPECT_EQ(r.nCustomKHz, c.nKHz) << "field " << c.nField;
        // The radios must give back the field they came from: 40 becomes custom with 40 kHz and is
        // stored as 40 again.
        EXPECT_EQ(BandRadiosToField(r), c.nField) << "field " << c.nField;
    }
    // Field 3 reads as custom with 0 and has to be written back as 3, so this also fixes the
    // marker's value at 3.
    EXPECT_EQ(BandRadiosToField({kBandCustom, 0}), kBandFieldCustomNoValue);
}

// A carrier below 15 kHz must never reach the band field as a small number, which would read as Low, High or
// custom-without-value; only a "Win MCE" slot (or none) keeps 0, saved as custom without value.
TEST(DeviceTabRules, TheCustomCarrierHasAMinimumOf15WhicheverSlotsAreTicked)
{
    // Slot 1 alone may keep a carrier of 0. The exemption covers only the zero, so 10 kHz there
    // still rises to 15, and it ends as soon as another slot is ticked too: 0 with slots 0 and 1
    // gives 15.
    const DongleSlotTypes types{DTYPE_TIRA2, DTYPE_WINMCE, DTYPE_UIRT, DTYPE_NONE};
    struct Case {
        int nKHz;
        DongleTicks ticked;
        int nExpected;
    } cases[] = {
        {10, Ticks({0}), 15}, {0, Ticks({0}), 15}, {14, Ticks({2}), 15},   {15, Ticks({0}), 15}, {0, Ticks({1}), 0},
        {10, Ticks({1}), 15}, {1, Ticks({1}), 15}, {0, Ticks({0, 1}), 15}, {1, kNone, 15},       {3, kNone, 15},
        {10, kNone, 15},      {0, kNone, 0},       {40, kNone, 40},        {40, Ticks({1}), 40}, {500, Ticks({0}), 500},
    };
    for (const Case& c : cases) {
        const int nKHz = CarrierForTickedSlots(c.nKHz, types, c.ticked);
        EXPECT_EQ(nKHz, c.nExpected) << c.nKHz << " kHz, ticked " << Ticked(c.ticked).toStdString();
        // Left as it is, 1 kHz would be stored as 1, which the field reads as kBandHigh.
        const int nField = BandRadiosToField({kBandCustom, nKHz});
        EXPECT_TRUE(nField == kBandFieldCustomNoValue || nField >= kMinCustomKHz) << "field " << nField;
    }
}

TEST(DeviceTabRules, TheShownCarrierIsTheDividerOf8MHzToTheNearestKHz)
{
    EXPECT_EQ(CarrierKHzOfDivider(kDefaultTXLoBand), 39);
    EXPECT_EQ(CarrierKHzOfDivider(kDefaultTXHiBand), 56);
    // 8,000,000 Hz / 200 = 40,000 Hz, so 40 kHz exactly; the two defaults above need rounding.
    EXPECT_EQ(CarrierKHzOfDivider(200), 40);
    // A divider of 0 has no carrier and yields the marker value, not a division by zero.
    EXPECT_EQ(CarrierKHzOfDivider(0), kNoDongleBandKHz);
}

TEST(DeviceTabRules, OneDeviceSendsThroughDonglesOfOneFamily)
{
    // The X10 dongle sits between two IR ones, so "1010" for a tick on slot 0 shows that rows are
    // judged by family and not by position. The empty slot 3 stays off in every case.
    const DongleSlotTypes types{DTYPE_TIRA2, DTYPE_CM11A, DTYPE_UIRT, DTYPE_NONE};
    struct Case {
        DongleTicks ticked;
        const char* expected;
    } cases[] = {
        {kNone, "1110"},                            // every configured slot
        {Ticks({1}), "0100"},                       // X10 ticked: the IR dongles go
        {Ticks({0}), "1010"},                       // IR ticked: the X10 one goes
        {Ticks({2}), "1010"}, {Ticks({3}), "1110"}, // a tick on an empty slot rules nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ticked(EnabledDongleRows(types, c.ticked)).toStdString(), c.expected)
            << Ticked(c.ticked).toStdString();
}

TEST(DeviceTabRules, TheTickedDonglesChooseTheBandControls)
{
    struct Case {
        DongleSlotTypes types;
        DongleTicks ticked;
        // -1 when no slot is ticked; all the control flags are then false.
        int nGoverning;
        bool bX10Texts, bDelay, bLowHigh, bCustom;
    } cases[] = {
        {{DTYPE_TIRA2, 0, 0, 0}, kNone, -1, false, false, false, false},
        {{DTYPE_TIRA2, 0, 0, 0}, Ticks({0}), 0, false, true, true, false},
        {{DTYPE_ITACH, 0, 0, 0}, Ticks({0}), 0, false, true, true, true},
        {{DTYPE_CM11A, 0, 0, 0}, Ticks({0}), 0, true, false, false, false},
        // the X10 slot offering more band choices governs
        {{DTYPE_CM19A, DTYPE_CM15A, 0, 0}, Ticks({0, 1}), 1, true, false, true, true},
        {{DTYPE_CM15A, DTYPE_CM19A, 0, 0}, Ticks({0, 1}), 0, true, false, true, true},
        // a ticked non-X10 slot governs at once
        {{DTYPE_CM15A, DTYPE_TIRA2, DTYPE_ITACH, 0}, Ticks({0, 1, 2}), 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        // Swapping CM19A and CM15A moves the governing slot from 1 to 0, so the wider choice
        // decides and not the order. Among non-X10 slots the first ticked one wins: Tira2 in slot
        // 1 governs, and custom stays off although the iTach in slot 2 would offer it.
        const BandControls b = BandControlsForTicks(c.types, c.ticked);
        const std::string where = "types " + std::to_string(c.types[0]) + "," + std::to_string(c.types[1]);
        EXPECT_EQ(b.nGoverningSlot, c.nGoverning) << where;
        EXPECT_EQ(b.bX10Texts, c.bX10Texts) << where;
        EXPECT_EQ(b.bDelayFactor, c.bDelay) << where;
        EXPECT_EQ(b.bLowHighEnabled, c.bLowHigh) << where;
        EXPECT_EQ(b.bCustomEnabled, c.bCustom) << where;
    }
    EXPECT_TRUE(BandControlsForTicks({DTYPE_CM19A, 0, 0, 0}, Ticks({0})).bX10Fixed);
}

namespace
{

class ZoneDriver : public CBase_IO
{
public:
    int GetZoneCount() override { return 3; }
    // Zones are asked for from 0 but labelled from 1, so refusing zone 1 turns the second entry
    // into "--".
    BOOL IsZoneUsable(int nZone) override { return nZone != 1; }
};

} // namespace

TEST(DeviceTabRules, TheZoneListFollowsTheTickedSlots)
{
    // The slot below only points to this driver, so it is declared first and outlives the array.
    ZoneDriver driver;
    std::array<DONGLE_SLOT, kDongleSlotCount> dongleSlots;
    dongleSlots[0].Type = DTYPE_UIRT;
    dongleSlots[1].Type = DTYPE_ITACH;
    dongleSlots[1].pDriver = &driver;
    dongleSlots[2].Type = DTYPE_ITACH; // ticked, but its open failed: no driver
    dongleSlots[3].Type = DTYPE_FIREFLY;

    // Slot 0 gets no driver here, so its three zones come from its type. An iTach without driver
    // adds no zones but still counts as IR, while the Firefly brings 16 codes and no IR.
    struct Case {
        DongleTicks ticked;
        QStringList zones;
        int nCodes;
        bool bIR;
    } cases[] = {
        {kNone, {}, 0, false},     {Ticks({0}), {"1", "2", "3"}, 0, true},    {Ticks({1}), {"1", "--", "3"}, 0, true},
        {Ticks({2}), {}, 0, true}, {Ticks({0, 2}), {"1", "2", "3"}, 0, true}, {Ticks({3}), {}, 16, false},
    };
    for (const Case& c : cases) {
        const ZoneList z = ZonesForTickedSlots(dongleSlots, c.ticked);
        EXPECT_EQ(z.zones, c.zones) << Ticked(c.ticked).toStdString();
        EXPECT_EQ(z.nCodeTotal, c.nCodes) << Ticked(c.ticked).toStdString();
        EXPECT_EQ(z.bAnyIR, c.bIR) << Ticked(c.ticked).toStdString();
    }
    // A choice out of range falls back to 0, not to the nearest zone; the count itself is still
    // valid.
    EXPECT_EQ(ClampZoneChoice(4, 3), 0);
    EXPECT_EQ(ClampZoneChoice(-1, 3), 0);
    EXPECT_EQ(ClampZoneChoice(3, 3), 3);
}
