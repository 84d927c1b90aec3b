/*
 * Checks that the rows of the dongle type table fit together and point into the receive mode
 * table, and pins the values and mode names of a few chosen types.
 */
#include "drivers/DongleTypes.h"

#include "support/QtPrinters.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

QStringList ModesOf(int type)
{
    QStringList modes;
    // Empty names in a row are left out, so a type with two modes, such as DTYPE_FIREFLY, yields a
    // list of two however wide its row is.
    for (const char16_t* name : g_astrListenModes[g_aDongleTypes[type].nListenRow])
        if (*name)
            modes << QString::fromUtf16(name);
    return modes;
}

} // namespace

TEST(DongleTypes, TableRowsHangTogether)
{
    QSet<int> positions;
    for (int type = 0; type < kDongleTypeCount; ++type) {
        const DONGLE_TYPE_INFO& info = g_aDongleTypes[type];
        positions.insert(info.nListOrder);
        EXPECT_GE(info.nListenRow, 0) << type;
        EXPECT_LT(info.nListenRow, kListenRows) << type;
        EXPECT_EQ(info.szName[29], u'\0') << type;
    }
    // The set drops duplicates, so two types sharing one list place would make it smaller than the
    // type count.
    EXPECT_EQ(positions.size(), kDongleTypeCount) << "every type has its own place in the list";
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), kDongleTypeCount - 1);

    const DONGLE_TYPE_INFO& none = g_aDongleTypes[DTYPE_NONE];
    EXPECT_EQ(QString::fromUtf16(none.szName), "[None]");
    EXPECT_EQ(none.nSignalFamily, SIGFAM_IR);
    EXPECT_FALSE(none.bCanLearn || none.bComPort || none.bUeiCodes || none.nZones || none.nBandChoices);
    EXPECT_EQ(g_aDongleTypes[DTYPE_ITACH].nZones, -1) << "asks the open driver";
    EXPECT_EQ(g_aDongleTypes[DTYPE_FIREFLY].nSignalFamily, SIGFAM_CLASS2);
    EXPECT_EQ(g_aDongleTypes[DTYPE_FIREFLY].nCodeCount, 16);
}

TEST(DongleTypes, ReceiveModesByType)
{
    EXPECT_EQ(ModesOf(DTYPE_CM15A), QStringList({"No Listen", "Listen PL", "Listen RF", "Listen PL+RF"}));
    EXPECT_EQ(ModesOf(DTYPE_FIREFLY), QStringList({"Listen OFF", "Listen ON"}));
}
