#include "platform/Guid.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Guid, RandomVersion4InMemoryOrder)
{
    QByteArray guid;
    ASSERT_TRUE(CoCreateGuid(guid));
    ASSERT_EQ(guid.size(), kGuidSize);
    EXPECT_EQ(BYTE(guid[7]) >> 4, 4) << "version in the high nibble of little-endian Data3";
    EXPECT_EQ(BYTE(guid[8]) & 0xC0, 0x80) << "RFC 4122 variant in Data4[0]";
}

// A generator seeded from the clock repeats itself for GUIDs made in the same instant.
TEST(Guid, ManyMadeAtOnceAllDiffer)
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 2000; ++i) {
        QByteArray guid;
        ASSERT_TRUE(CoCreateGuid(guid));
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 2000);
}
