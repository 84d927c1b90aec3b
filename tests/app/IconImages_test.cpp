/*
 * Checks how icon codes lead to images, names and image lists, for the program's own icons and for
 * those of a pack. The fixture fills the global own-icon and type-code tables and empties the
 * pack's. Tests then take a CIconTables from these, or compose one by hand, and pass it to Build,
 * which must come before icons are asked for. Codes from 0 up are own rows, codes from -2 down are
 * pack rows, and the images stand in one sequence with the pack after the own icons. Lists are
 * drawn on first use, so whatever supplies the pictures has to last beyond Build.
 */
#include "app/IconImages.h"

#include "app/AppGlobals.h"
#include "app/PackResources.h"
#include "app/Quilvane2App.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
constexpr int kStockCount = 31;
// A row of the own table. It also serves as an icon code, because codes from 0 up equal the row.
constexpr int kPlay = 11;

// The program's own tables as read at start-up, without a pack.
CIconTables StockTables()
{
    CIconTables tables = IconTablesFromMaps();
    tables.packRows.clear();
    return tables;
}

// Only alpha 255 counts, so an image that is blank or merely translucent gives false.
bool HasOpaquePixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// An icon pack in a folder: each icon a subfolder of flat-coloured PNGs named by their pixels.
class FakePack
{
public:
    // The default sizes are those of the lists the tests expect, so such an icon is found at its
    // exact size and needs no scaling.
    void AddIcon(const QString& name, QRgb colour, const QList<int>& sizes = {128, 96, 48, 32, 16})
    {
        for (int n : sizes)
            AddImage(name, n, colour);
    }
    void AddImage(const QString& name, int nPixels, QRgb colour)
    {
        // mkpath also succeeds when the folder is already there, so an icon can be given its
        // images one by one.
        QDir(m_dir.path()).mkpath(name);
        QImage image(nPixels, nPixels, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(QStringLiteral("%1/%2/%3.png").arg(m_dir.path(), name).arg(nPixels));
    }
    QString Root() const { return m_dir.path(); }

private:
    // The folder is deleted with this object. Since lists are drawn at first use, a FakePack
    // should live until the last image that comes from it has been asked for.
    QTemporaryDir m_dir;
};

// Gives each pack icon its own opaque colour, so a shifted index shows up as a wrong pixel: k = 3
// gives (30, 170, 77). The channels stay in range for k from 0 to 20.
QRgb PackColour(int k)
{
    return qRgb(10 * k, 200 - 10 * k, 77);
}

// The stock icons followed by a pack of `count` icons ICONPACK00.. with the type code of their row.
CIconTables TablesWithPack(FakePack& pack, int count)
{
    CIconTables tables = StockTables();
    tables.strPackRoot = pack.Root();
    for (int k = 0; k < count; ++k) {
        // The number is padded to two digits, so k = 7 becomes ICONPACK07.
        const QString name = QStringLiteral("ICONPACK%1").arg(k, 2, 10, QLatin1Char('0'));
        pack.AddIcon(name, PackColour(k));
        tables.packRows.append({name, DWORD(k)});
    }
    return tables;
}

class IconImagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The app object is needed only to load the tables: they are globals and outlive it.
        CQuilvane2App app;
        ASSERT_TRUE(app.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
        ASSERT_TRUE(app.LoadTypeCodeTable(CQuilvane2App::kProgramResources));
        ASSERT_EQ(g_nResIconCount, kStockCount);
        // Another test in the process may have left a pack in these globals, and the conversions
        // that take no counts would then see it.
        g_pPackIconMap.clear();
        g_nPackIconCount = 0;
    }
    // Lists and names come from the same tables, so that a code means the same icon to GetIcon and
    // GetIconName.
    void Build(const CIconTables& tables)
    {
        m_images.BuildIconLists(tables);
        m_images.BuildIconNames(tables);
    }
    CIconImages m_images;
};
} // namespace

TEST_F(IconImagesTest, OneDrawingPerIconName)
{
    QSet<QString> names;
    for (const RES_ICON_ENTRY& row : g_pResIconMap)
        names.insert(row.szName + QStringLiteral(".svg"));
    const QStringList files = QDir(kOwnIconRoot).entryList(QDir::Files);
    // Comparing sets catches both a row without a drawing and a drawing no row uses, and lets
    // several rows share one name.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), names);
}

TEST_F(IconImagesTest, EveryStockRowHasAnImageAtEverySize)
{
    Build(StockTables());
    ASSERT_EQ(m_images.GetIconCount(), kStockCount);
    for (int s = 0; s < kIconSizeCount; ++s) {
        const CImageList* list = m_images.GetImageList(s);
        ASSERT_NE(list, nullptr) << "size index " << s;
        ASSERT_EQ(list->GetImageCount(), kStockCount);
        for (int i = 0; i < kStockCount; ++i) {
            const QImage image = list->GetIcon(i);
            // The expected size comes from the list, not from the size index, because some indexes
            // are served by a list of larger images.
            EXPECT_EQ(image.width(), list->GetPixels());
            EXPECT_EQ(image.height(), list->GetPixels());
            EXPECT_TRUE(HasOpaquePixel(image)) << g_pResIconMap[i].szName.toStdString() << " at " << s;
        }
    }
}

TEST_F(IconImagesTest, DistinctNamesLookDistinct)
{
    Build(StockTables());
    for (int i = 0; i < kStockCount; ++i)
        for (int j = i + 1; j < kStockCount; ++j) {
            // Rows with the same name share a drawing, so only pairs with different names have to
            // differ.
            if (g_pResIconMap[i].szName != g_pResIconMap[j].szName) {
                EXPECT_NE(m_images.GetIcon(i, 0), m_images.GetIcon(j, 0))
                    << g_pResIconMap[i].szName.toStdString() << " / " << g_pResIconMap[j].szName.toStdString();
            }
        }
}

TEST(IconCodes, CodeToImageIndex)
{
    struct Case {
        int nCode, nOwn, nPack, nIndex;
    };
    constexpr int kTop = std::numeric_limits<int>::max();
    constexpr int kBottom = std::numeric_limits<int>::min();
    // Pack code c lies at nOwn + (-2 - c). With 31 own and 10 pack icons, -2 gives 31 and -11
    // gives 40, while -12 would be an eleventh pack icon and falls back to 4, the main icon. The
    // ends of the int are included because plain arithmetic can overflow there: kBottom has no
    // positive counterpart.
    const Case cases[] = {
        {-1, 31, 10, 4},                                                                // none
        {0, 31, 10, 0},     {30, 31, 10, 30},  {31, 31, 10, 4},                         // stock past the table
        {-2, 31, 0, 4},                                                                 // pack code without a pack
        {-2, 31, 10, 31},   {-11, 31, 10, 40}, {-12, 31, 10, 4},                        // pack past the pack
        {-1000, 31, 10, 4}, {1000, 31, 10, 4}, {kTop, 31, 10, 4}, {kBottom, 31, 10, 4}, // the ends of the int
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconCodeToImageIndex(c.nCode, c.nOwn, c.nPack), c.nIndex) << "code " << c.nCode;
}

TEST_F(IconImagesTest, CodesAndImageIndexesRoundTrip)
{
    FakePack pack;
    Build(TablesWithPack(pack, 10));
    ASSERT_EQ(m_images.GetIconCount(), kStockCount + 10);
    for (int c = -11; c < kStockCount; ++c) {
        // -1 cannot round-trip: it maps to image 4, which maps back to code 4.
        if (c == -1)
            continue;
        EXPECT_EQ(m_images.ImageIndexToIconCode(m_images.IconCodeToImageIndex(c)), c);
    }
    EXPECT_EQ(m_images.ImageIndexToIconCode(kStockCount), -2);
    // Ten pack icons end at image 40, so 41 is the first index without a code.
    EXPECT_EQ(m_images.ImageIndexToIconCode(kStockCount + 10), -1);
    EXPECT_EQ(m_images.ImageIndexToIconCode(5000), -1);
}

// Equal pointers show that two size indexes use one list, not two with equal content. Index 1
// therefore gives 48-pixel images although its own size is 24.
TEST_F(IconImagesTest, SharedSizesServeTheLargerImages)
{
    Build(StockTables());
    EXPECT_EQ(m_images.GetImageList(1), m_images.GetImageList(3));
    EXPECT_EQ(m_images.GetImageList(4), m_images.GetImageList(6));
    EXPECT_EQ(m_images.GetIcon(kPlay, 1).size(), QSize(48, 48));
    EXPECT_EQ(m_images.GetIcon(kPlay, 4).size(), QSize(128, 128));
    EXPECT_EQ(m_images.GetIcon(kPlay, 0).size(), QSize(16, 16));
    EXPECT_EQ(m_images.GetIcon(kPlay, 5).size(), QSize(96, 96));
}

TEST_F(IconImagesTest, WhatGivesNoIcon)
{
    EXPECT_TRUE(m_images.GetIcon(kPlay, 0).isNull()); // nothing built yet
    EXPECT_EQ(m_images.GetIconCount(), 0);
    EXPECT_EQ(m_images.ImageIndexToIconCode(0), -1);
    EXPECT_EQ(m_images.GetIconName(kPlay), QString());

    Build(StockTables());
    EXPECT_EQ(m_images.GetImageList(7), nullptr);
    EXPECT_EQ(m_images.GetImageList(-1), nullptr);
    EXPECT_TRUE(m_images.GetIcon(kPlay, 7).isNull());
    EXPECT_TRUE(m_images.GetIcon(kPlay, -1).isNull());
    // GetIcon gives a null image for -1, while the index conversion turns the same code into the
    // main icon's index.
    EXPECT_TRUE(m_images.GetIcon(-1, 0).isNull());
    // A code that names no icon shows the main icon.
    EXPECT_EQ(m_images.GetIcon(kStockCount, 2), m_images.GetIcon(4, 2));
}

TEST_F(IconImagesTest, OneIconList)
{
    // Without a list to fill, CreateIconImageList makes one that the caller owns, hence the
    // unique_ptr. When given a list it returns that same pointer, which must not be owned a second
    // time.
    Build(StockTables());
    std::unique_ptr<CImageList> made(m_images.CreateIconImageList(kPlay, 1));
    ASSERT_NE(made, nullptr);
    // Made at the size asked for, from the 48-pixel image.
    EXPECT_EQ(made->GetPixels(), 24);
    ASSERT_EQ(made->GetImageCount(), 1);
    EXPECT_EQ(made->GetIcon(0).size(), QSize(24, 24));

    // The list starts with two images of another size, so leftovers or an unchanged size would
    // show after the call.
    CImageList existing(16);
    existing.Add(m_images.GetIcon(0, 0));
    existing.Add(m_images.GetIcon(1, 0));
    EXPECT_EQ(m_images.CreateIconImageList(kPlay, 2, &existing), &existing);
    EXPECT_EQ(existing.GetPixels(), 32);
    ASSERT_EQ(existing.GetImageCount(), 1);
    EXPECT_EQ(existing.GetIcon(0), m_images.GetIcon(kPlay, 2));

    EXPECT_EQ(m_images.CreateIconImageList(-1, 2, &existing), nullptr);
    EXPECT_EQ(m_images.CreateIconImageList(kPlay, 9, &existing), nullptr);
    // The two refused calls return null and leave the list as the last successful call filled it.
    EXPECT_EQ(existing.GetImageCount(), 1);
}

TEST_F(IconImagesTest, NamesFollowTheTypeCodes)
{
    FakePack pack;
    CIconTables tables = TablesWithPack(pack, 2);
    // Row 1 has code -3. A type code beyond the table gives an empty name, unlike row 0, whose
    // type code 0 is in the table and reads "N/A".
    tables.packRows[1].nTypeCode = 500; // past the type-code table
    Build(tables);
    EXPECT_EQ(m_images.GetIconName(kPlay), QStringLiteral("Play"));
    EXPECT_EQ(m_images.GetIconName(3), QStringLiteral("N/A"));
    EXPECT_EQ(m_images.GetIconName(-1), QString());
    EXPECT_EQ(m_images.GetIconName(-2), QStringLiteral("N/A"));
    EXPECT_EQ(m_images.GetIconName(-3), QString());
    EXPECT_EQ(m_images.GetIconName(999), m_images.GetIconName(4));
}

TEST_F(IconImagesTest, PackIconsFollowTheOwnOnes)
{
    FakePack pack;
    Build(TablesWithPack(pack, 3));
    ASSERT_EQ(m_images.GetIconCount(), kStockCount + 3);
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < kIconSizeCount; ++s) {
            const QImage icon = m_images.GetIcon(-2 - k, s);
            ASSERT_FALSE(icon.isNull());
            // The colour is read at the centre, away from edges that scaling could alter.
            EXPECT_EQ(icon.pixel(icon.width() / 2, icon.height() / 2), PackColour(k)) << k << " at " << s;
        }
}

TEST_F(IconImagesTest, PackImagesOfOtherSizesAreScaled)
{
    const QRgb red = qRgb(200, 0, 0), green = qRgb(0, 200, 0), blue = qRgb(0, 0, 200);
    FakePack pack;
    pack.AddImage("SPREAD", 16, red);
    pack.AddImage("SPREAD", 64, green);
    pack.AddImage("SPREAD", 128, blue);
    pack.AddImage("SMALL", 16, red);
    pack.AddImage("SMALL", 24, green);
    CIconTables tables = StockTables();
    tables.strPackRoot = pack.Root();
    tables.packRows = {{"SPREAD", 0}, {"SMALL", 0}};
    Build(tables);
    // The exact size, else the smallest larger image, else the largest smaller one; scaled to the size.
    struct Case {
        int nCode, nSizeIndex;
        QRgb colour;
    };
    // At index 2, 32 pixels, SPREAD has no exact image and takes its 64-pixel green one; at index
    // 5, 96 pixels, it takes the 128-pixel blue one. SMALL has nothing above 24, so its green
    // image is enlarged for index 2 as well as index 6.
    const Case cases[] = {{-2, 0, red},  {-2, 2, green}, {-2, 3, green}, {-2, 5, blue},
                          {-2, 6, blue}, {-3, 0, red},   {-3, 2, green}, {-3, 6, green}};
    for (const Case& c : cases) {
        const QImage icon = m_images.GetIcon(c.nCode, c.nSizeIndex);
        EXPECT_EQ(icon.width(), IconPixels(c.nSizeIndex));
        EXPECT_EQ(icon.pixel(icon.width() / 2, icon.height() / 2), c.colour) << c.nCode << " at " << c.nSizeIndex;
    }
}

TEST_F(IconImagesTest, AnIconThatCannotBeLoadedKeepsItsPlace)
{
    FakePack pack;
    CIconTables tables = TablesWithPack(pack, 2);
    // The bad row goes first, so dropping it would move both good icons up one code. It keeps code
    // -2 as an image without opaque pixels, and the good icons answer to -3 and -4.
    tables.packRows.insert(0, {"NO_SUCH_ICON", 0});
    Build(tables);
    ASSERT_EQ(m_images.GetIconCount(), kStockCount + 3);
    const QImage missing = m_images.GetIcon(-2, 2);
    EXPECT_EQ(missing.size(), QSize(32, 32));
    EXPECT_FALSE(HasOpaquePixel(missing));
    EXPECT_EQ(m_images.GetIcon(-3, 2).pixel(16, 16), PackColour(0));
    EXPECT_EQ(m_images.GetIcon(-4, 2).pixel(16, 16), PackColour(1));
}

TEST_F(IconImagesTest, WithoutThePackOnlyTheOwnIconsRemain)
{
    FakePack pack;
    Build(TablesWithPack(pack, 4));
    ASSERT_EQ(m_images.GetIconCount(), kStockCount + 4);

    QTemporaryDir emptyFolder;
    // BuildIconLists and BuildIconNames without arguments read the global tables, so LoadIconPack
    // has to run on the empty folder before them. The folder setting is put back once both are
    // built.
    g_strProgramFolder = emptyFolder.path();
    CQuilvane2App app;
    ASSERT_EQ(app.LoadIconPack(), "");
    m_images.BuildIconLists();
    m_images.BuildIconNames();
    g_strProgramFolder.clear();

    EXPECT_EQ(m_images.GetIconCount(), kStockCount);
    for (int s = 0; s < kIconSizeCount; ++s)
        EXPECT_EQ(m_images.GetImageList(s)->GetImageCount(), kStockCount);
    // The free function and the member are both checked, because they must agree that the pack is
    // gone; otherwise one code would mean two images.
    EXPECT_EQ(IconCodeToImageIndex(-2), 4);
    EXPECT_EQ(m_images.IconCodeToImageIndex(-2), 4);
    EXPECT_EQ(m_images.GetIcon(-2, 0), m_images.GetIcon(4, 0));
    EXPECT_EQ(m_images.GetIconName(-2), m_images.GetIconName(4));
    EXPECT_EQ(m_images.ImageIndexToIconCode(kStockCount), -1);
}

TEST_F(IconImagesTest, OtherThreadsReadWhileTheListsAreRebuilt)
{
    FakePack pack;
    const CIconTables tables = TablesWithPack(pack, 2);
    Build(tables);
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    // Each rebuild uses the same tables, so the reader must get the same answers at every moment;
    // a half-built state would show as a wrong width or name. The reader only counts mismatches,
    // and the main thread judges them after the join.
    std::thread reader([&] {
        while (!stop) {
            // Indexes 1 and 4 are served by the 48- and 128-pixel lists they share, so IconPixels
            // does not give their image width.
            for (int s = 0; s < kIconSizeCount; ++s)
                if (m_images.GetIcon(-3, s).width() != (s == 1   ? 48
                                                        : s == 4 ? 128
                                                                 : IconPixels(s)) ||
                    m_images.GetIconName(kPlay) != QStringLiteral("Play"))
                    ++bad;
        }
    });
    for (int i = 0; i < 5; ++i)
        Build(tables);
    stop = true;
    // The thread uses stop and bad by reference, so it must end before they go out of scope.
    reader.join();
    EXPECT_EQ(bad, 0);
}

// A size's list is drawn when it is first needed and then kept: a start that shows no icon draws none, and
// the sizes that share a list draw it once.
TEST_F(IconImagesTest, ASizesListIsDrawnAtItsFirstUseOnly)
{
    QList<int> drawn; // the pixels of each drawing of the one pack icon
    CIconTables tables;
    tables.packRows = {{QStringLiteral("DOT"), 0}};
    // The callback runs during later GetIcon calls, not inside Build, so the list it records into
    // must live as long as icons are asked for.
    tables.packIcons = [&drawn](const QString&, int nPixels) {
        drawn.append(nPixels);
        QImage image(nPixels, nPixels, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    };
    Build(tables);
    EXPECT_EQ(m_images.GetIconCount(), 1);
    EXPECT_TRUE(drawn.isEmpty()) << "nothing is drawn before it is needed";
    EXPECT_EQ(m_images.GetIcon(-2, 5).width(), 96);
    EXPECT_EQ(m_images.GetIcon(-2, 5).width(), 96);
    EXPECT_EQ(m_images.GetIcon(-2, 4).width(), 128);
    EXPECT_EQ(m_images.GetImageList(6)->GetPixels(), 128);
    // Two requests at index 5 draw once, and indexes 4 and 6 share one drawing: four requests, two
    // drawings.
    EXPECT_EQ(drawn, QList<int>({96, 128}));
    Build(tables);
    m_images.GetIcon(-2, 5);
    EXPECT_EQ(drawn, QList<int>({96, 128, 96})) << "a rebuild draws anew";
}

TEST_F(IconImagesTest, ThePackLibrarysIconsFollowTheOwnOnes)
{
    g_strProgramFolder = QStringLiteral(QVN4_TEST_ICONPACK_DIR);
    CQuilvane2App app;
    ASSERT_EQ(app.LoadIconPack(), "");
    ASSERT_EQ(g_nPackIconCount, 22);
    m_images.BuildIconLists();
    m_images.BuildIconNames();
    // The pictures as the pack holds them, for comparing after the pack is gone.
    QList<QList<QImage>> packImages;
    {
        // The pack reader works on the loaded library, so its scope closes before FreeIconPack.
        // The copies it makes are what the icons are compared with afterwards.
        const CPackResources pack(*g_hIconPack);
        for (int k = 0; k < 22; ++k) {
            packImages.append(QList<QImage>());
            for (int s = 0; s < kIconSizeCount; ++s)
                packImages[k].append(pack.LoadIcon(g_pPackIconMap[k].szName, m_images.GetImageList(s)->GetPixels()));
        }
    }
    // From here on the images must come from the lists themselves, since the library is no longer
    // there to read from.
    app.FreeIconPack();
    g_strProgramFolder.clear();

    EXPECT_EQ(m_images.GetIconCount(), kStockCount + 22);
    EXPECT_EQ(IconCodeToImageIndex(-2), kStockCount);
    // Code -23 is pack row 21, the last of 22. The pack's code range still holds after the library
    // is freed.
    EXPECT_EQ(IconCodeToImageIndex(-23), kStockCount + 21);
    CIconImages stock;
    stock.BuildIconLists(StockTables());
    // A set built without a pack serves as the reference: adding the pack must not alter an own
    // icon.
    EXPECT_EQ(m_images.GetIcon(kPlay, 3), stock.GetIcon(kPlay, 3));
    for (int k = 0; k < 22; ++k)
        for (int s = 0; s < kIconSizeCount; ++s) {
            const QImage icon = m_images.GetIcon(-2 - k, s);
            EXPECT_TRUE(HasOpaquePixel(icon)) << "pack icon " << k << " size index " << s;
            EXPECT_EQ(icon, packImages[k][s]) << "pack icon " << k << " size index " << s;
        }
    EXPECT_EQ(m_images.GetIconName(-2), QStringLiteral("N/A"));
}
