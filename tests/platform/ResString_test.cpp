/*
 * Checks that string lookup by id appends a suffix, caps the result at 299 characters and names
 * missing ids in a placeholder, and that the table's ids strictly rise.
 */
#include "platform/ResString.h"

#include "resources/StringTable.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ResString, KnownAndMissingIds)
{
    EXPECT_EQ(LoadResString(2231), "Error: Dongle");
    EXPECT_EQ(LoadResString(2231, " 3"), "Error: Dongle 3");
    EXPECT_EQ(LoadResString(1), "String(1)?");
    // 4000000000 exceeds 2147483647, so an id formatted as a signed 32-bit int would come out
    // negative.
    EXPECT_EQ(LoadResString(4000000000u), "String(4000000000)?");
}

TEST(ResString, TextAndSuffixStopAt299Characters)
{
    EXPECT_EQ(LoadResString(2231, QString(400, 'x')).size(), 299);
}

TEST(ResString, TableIsSortedWithoutDuplicates)
{
    for (std::size_t i = 1; i < g_nStringTableSize; ++i)
        EXPECT_LT(g_aStringTable[i - 1].id, g_aStringTable[i].id) << "row " << i;
}
