/*
 * Loads the built icon pack library and checks that its contents agree with each other: the group
 * directories, the PNG images they refer to and the icon map in the HTML resource. A test wraps
 * the loaded library in a CPackResources and looks resources up by type and name, so the library
 * must be loaded first and outlive the wrapper. Some checks go through LoadIcon, as the program
 * would, and others read the raw directory bytes or the resource table. The last test uses a
 * library without the table, which must act as an empty pack.
 */
#include "app/PackResources.h"

#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "drivers/ConstantTables.h"

#include "support/QtPrinters.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace
{
// The groups are ICONPACK00 to ICONPACK21. Of these, 21 hold five images and one holds six, which
// gives the 21 * 5 + 6 = 111 images expected below.
constexpr int kGroups = 22;

// The number is padded to two digits, so 3 gives ICONPACK03.
QString GroupName(int k)
{
    return QStringLiteral("ICONPACK%1").arg(k, 2, 10, QLatin1Char('0'));
}

// The icon pack as built, loaded from the app tests' program folder.
class PackResourcesTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp makes the test framework skip the test body, so no test runs on a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(m_library.Load(QStringLiteral(QVN4_TEST_ICONPACK_DIR "/libQVN4RsrcPack.so"))); }

    CDynamicLibrary m_library;
};

struct CDirEntry {
    int nPixels, nBits, nBytes, nId;
};

// Decodes a group directory: a 6-byte header with the image count at offset 4, then 14 bytes for
// each image. The third entry, for example, starts at 6 + 14 * 2 = 34. The values are read as
// little-endian whatever the host's byte order, and the array must hold all the entries that its
// header counts.
QList<CDirEntry> GroupEntries(const QByteArray& dir)
{
    const auto* p = reinterpret_cast<const uchar*>(dir.constData());
    QList<CDirEntry> entries;
    for (int i = 0; i < qFromLittleEndian<quint16>(p + 4); ++i) {
        const uchar* e = p + 6 + 14 * i;
        entries.append({e[0], qFromLittleEndian<quint16>(e + 6), int(qFromLittleEndian<quint32>(e + 8)),
                        qFromLittleEndian<quint16>(e + 12)});
    }
    return entries;
}
} // namespace

TEST_F(PackResourcesTest, EveryGroupHasExactImagesAtItsSizesAndOnlyThere)
{
    const CPackResources pack(m_library);
    ASSERT_FALSE(pack.IsEmpty());
    for (int k = 0; k < kGroups; ++k) {
        // 24 is never held (taken from 32); 64 only in the one group that has a sixth image.
        for (int nPixels : {16, 24, 32, 48, 64, 96, 128}) {
            // Starts as false, so a true can only come from the call.
            bool bExact = false;
            const QImage image = pack.LoadIcon(GroupName(k), nPixels, &bExact);
            // The image has the requested size even when the pack holds none of that size, and
            // bExact tells the two cases apart.
            EXPECT_EQ(image.size(), QSize(nPixels, nPixels)) << GroupName(k).toStdString() << " at " << nPixels;
            const bool bHeld = nPixels != 24 && (nPixels != 64 || k == 19);
            EXPECT_EQ(bExact, bHeld) << GroupName(k).toStdString() << " at " << nPixels;
        }
    }
    // Starts as true this time, so the call has to clear it even when the group is unknown.
    // ICONPACK22 is the first name past the last group.
    bool bExact = true;
    EXPECT_TRUE(pack.LoadIcon(QStringLiteral("ICONPACK22"), 32, &bExact).isNull());
    EXPECT_FALSE(bExact);
    EXPECT_TRUE(pack.LoadIcon(GroupName(0), 0).isNull());
}

// Images 1 to 111 in group order, largest first, each a PNG with an alpha channel of the size its entry says.
TEST_F(PackResourcesTest, ImagesAreNumberedInGroupOrder)
{
    const CPackResources pack(m_library);
    EXPECT_EQ(pack.Names("GROUP_ICON").size(), kGroups);
    EXPECT_EQ(pack.Names("ICON").size(), 111);
    // The numbering runs on across the groups: the first has images 1 to 5, the second 6 to 10,
    // and the group with six images has 96 to 101.
    int nNextId = 1;
    for (int k = 0; k < kGroups; ++k) {
        const auto dir = pack.Find("GROUP_ICON", GroupName(k));
        ASSERT_TRUE(dir) << GroupName(k).toStdString();
        QList<int> sizes;
        for (const CDirEntry& entry : GroupEntries(*dir)) {
            sizes.append(entry.nPixels);
            EXPECT_EQ(entry.nId, nNextId++);
            EXPECT_EQ(entry.nBits, 32);
            const auto png = pack.Find("ICON", QString::number(entry.nId));
            ASSERT_TRUE(png) << "image " << entry.nId;
            // The byte count in the directory must match the stored PNG exactly, because the two
            // are separate resources and could drift apart.
            EXPECT_EQ(png->size(), entry.nBytes);
            const QImage image = QImage::fromData(*png, "PNG");
            EXPECT_EQ(image.size(), QSize(entry.nPixels, entry.nPixels)) << "image " << entry.nId;
            EXPECT_TRUE(image.hasAlphaChannel()) << "image " << entry.nId;
        }
        const QList<int> expected = k == 19 ? QList{128, 96, 64, 48, 32, 16} : QList{128, 96, 48, 32, 16};
        EXPECT_EQ(sizes, expected) << GroupName(k).toStdString();
    }
    // One past the last image, which shows that the directories together cover 1 to 111 without a
    // gap or a repeat.
    EXPECT_EQ(nNextId, 112);
}

// Compares every pair of groups once at 32 pixels, 22 * 21 / 2 = 231 pairs, so that an image
// packed under two names is noticed.
TEST_F(PackResourcesTest, GroupsLookDistinct)
{
    const CPackResources pack(m_library);
    for (int i = 0; i < kGroups; ++i)
        for (int j = i + 1; j < kGroups; ++j)
            EXPECT_NE(pack.LoadIcon(GroupName(i), 32), pack.LoadIcon(GroupName(j), 32)) << i << " / " << j;
}

// One HTML resource, plain text without a byte-order mark, holding the icon map and no type-code table.
TEST_F(PackResourcesTest, TheOneHtmlResourceIsTheIconMap)
{
    const CPackResources pack(m_library);
    ASSERT_EQ(pack.Names("HTML"), QStringList{QStringLiteral("101")});
    const QByteArray html = pack.Find("HTML", QStringLiteral("101")).value();
    EXPECT_FALSE(html.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(html.contains("<title>Quilvane2 Constant Tables</title>"));
    EXPECT_FALSE(html.contains("TypeCodeTable"));
    // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
    // pass the comparison.
    for (char c : html)
        EXPECT_LT(uchar(c), 0x80);

    QList<RES_ICON_ENTRY> map;
    int count = 0;
    ASSERT_TRUE(ParseIconMap(&map, &count, HtmlResourceText(html)));
    ASSERT_EQ(count, kGroups);
    for (int k = 0; k < kGroups; ++k) {
        EXPECT_EQ(map[k].szName, GroupName(k));
        // The page has no type-code table, so the rows must come out with a code of 0.
        EXPECT_EQ(map[k].nTypeCode, 0u);
        EXPECT_TRUE(pack.Find("GROUP_ICON", map[k].szName)) << "a row without its icon: " << k;
    }
}

TEST_F(PackResourcesTest, VersionAndLanguage)
{
    const CPackResources pack(m_library);
    const QByteArray version = pack.Find("VERSION", QStringLiteral("1")).value();
    EXPECT_TRUE(version.contains("FileVersion=5.8.4.0\n"));
    EXPECT_TRUE(version.contains("FileDescription=Quilvane2 Icon Resource Pack\n"));
    // The language is checked in the raw table, so this test goes past CPackResources to the
    // exported symbol.
    const auto* table = m_library.Entry<const QVN4_PACK_TABLE*>(QVN4_PACK_TABLE_SYMBOL);
    ASSERT_NE(table, nullptr);
    for (uint32_t i = 0; i < table->nResources; ++i)
        EXPECT_EQ(table->pResources[i].wLanguage, 1033u) << table->pResources[i].pszName;
}

// A library by the pack's name that lacks the table offers no icons and no map; nothing fails.
TEST(PackResources, ALibraryWithoutTheTableIsAnEmptyPack)
{
    CDynamicLibrary other;
    // The library itself must load, so that the empty pack below is due to the absent table and
    // not to a failed load. The library that was never loaded is tried separately at the end.
    ASSERT_TRUE(other.Load(QStringLiteral(QVN4_TEST_ICONPACK_DIR "/libTamblen.so")));
    const CPackResources pack(other);
    EXPECT_TRUE(pack.IsEmpty());
    EXPECT_TRUE(pack.Names("HTML").isEmpty());
    EXPECT_TRUE(pack.LoadIcon(GroupName(0), 32).isNull());
    CQuilvane2App app;
    EXPECT_FALSE(app.LoadPackIconMap(other));
    CDynamicLibrary unloaded;
    EXPECT_TRUE(CPackResources(unloaded).IsEmpty());
}
