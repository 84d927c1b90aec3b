/*
 * Checks that newly made GUIDs are random and differ, and that the conversion between sixteen
 * bytes in memory and braced text agrees in both directions. Making and parsing fill a caller's
 * QByteArray and answer with success or failure, so the tests look at that answer as well as at
 * the bytes.
 */
#include "platform/Guid.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Guid, RandomVersion4InMemoryOrder)
{
    QByteArray guid;
    ASSERT_TRUE(CoCreateGuid(guid));
    ASSERT_EQ(guid.size(), kGuidSize);
    // Data3 takes bytes 6 and 7, low byte first, so its top digit sits in byte 7: bytes 67 10
    // stand for 1067.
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

// Data1 to Data3 are little-endian in memory and written most significant digit first.
TEST(Guid, TextIsBracedUpperCaseInFieldOrder)
{
    const QByteArray guid = QByteArray::fromHex("40fc296b47ca6710b31d00dd010662da");
    EXPECT_EQ(GuidToText(guid), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // One byte short of a GUID gives empty text instead of a read past the end.
    EXPECT_EQ(GuidToText(QByteArray(15, '\0')), "");
    QByteArray parsed;
    ASSERT_TRUE(GuidFromText(QStringLiteral("{6b29fc40-CA47-1067-b31d-00DD010662DA}"), parsed));
    EXPECT_EQ(parsed, guid);
}

TEST(Guid, TextThatIsNotABracedGuidIsRefused)
{
    const char* const texts[] = {
        "6B29FC40-CA47-1067-B31D-00DD010662DA",
        "{6B29FC40-CA47-1067-B31D-00DD010662DA",
        "{6B29FC40-CA47-1067-B31D-00DD010662DA}x",
        "{6B29FC40CA47-1067-B31D-00DD010662DA-}",
        "{6B29FC4G-CA47-1067-B31D-00DD010662DA}",
        "{6B29FC40-CA47-1067-B31D-00DD010662D }",
        "",
    };
    for (const char* text : texts) {
        // A refused text must leave the caller's earlier value untouched, hence the marker.
        QByteArray guid("kept");
        EXPECT_FALSE(GuidFromText(QString::fromLatin1(text), guid)) << text;
        EXPECT_EQ(guid, "kept");
    }
    QByteArray guid;
    EXPECT_FALSE(GuidFromText(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D\u0661}"), guid))
        << "a non-ASCII digit";
}
