/*
 * Loads the icon and type code tables from the program's resources and an icon pack from
 * g_strProgramFolder, then checks the globals those loads fill. Because the results live in
 * globals and not in the app object, a test can see what an earlier one left; the IconPack fixture
 * therefore empties the pack map before each of its tests and frees the pack afterwards.
 */
#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "drivers/ConstantTables.h"
#include "platform/DynamicLibrary.h"

#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class IconPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pPackIconMap.clear();
        g_nPackIconCount = 0;
    }
    void TearDown() override
    {
        m_app.FreeIconPack();
        g_strProgramFolder.clear();
    }

    CQuilvane2App m_app;
};

} // namespace

TEST(ConstantTablesLoad, TheProgramsOwnResource)
{
    CQuilvane2App app;
    ASSERT_TRUE(app.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
    EXPECT_EQ(g_nResIconCount, 31);
    EXPECT_EQ(g_pResIconMap[11].szName, "IDI_PLAY");
    ASSERT_TRUE(app.LoadTypeCodeTable(CQuilvane2App::kProgramResources));
    EXPECT_EQ(g_nTypeCodeCount, 72);
    EXPECT_EQ(g_pTypeCodeTable[g_iTypeCodePower].szLabel, "Power");
    EXPECT_EQ(g_pTypeCodeTable[g_iTypeCodeUserValue].szLabel, "[User Value]");
    EXPECT_EQ(g_pTypeCodeTable[g_iTypeCodeOther].szLabel, "Other");
}

TEST(ConstantTablesLoad, AModuleWithoutTheResourceFails)
{
    CQuilvane2App app;
    // Fills the table first, so that the count of 72 after the failed load shows it was kept,
    // whichever tests ran before.
    ASSERT_TRUE(app.LoadTypeCodeTable(CQuilvane2App::kProgramResources));
    EXPECT_FALSE(app.LoadBuiltInIconMap(QStringLiteral(":/no-such-module/")));
    EXPECT_FALSE(app.LoadTypeCodeTable(QStringLiteral(":/no-such-module/")));
    EXPECT_EQ(g_nTypeCodeCount, 72) << "a failed load leaves the tables as they were";
}

TEST_F(IconPack, NoPackInTheProgramFolderIsSilent)
{
    QTemporaryDir emptyFolder;
    g_strProgramFolder = emptyFolder.path();
    // An empty string is also what a successful load returns, so the handle, count and map have to
    // show that nothing was loaded.
    EXPECT_EQ(m_app.LoadIconPack(), "");
    EXPECT_EQ(g_hIconPack, nullptr);
    EXPECT_EQ(g_nPackIconCount, 0);
    EXPECT_TRUE(g_pPackIconMap.isEmpty());
}

TEST_F(IconPack, APackIsLoadedByFileNameAndItsMapRead)
{
    g_strProgramFolder = QStringLiteral(QVN4_TEST_ICONPACK_DIR);
    EXPECT_EQ(m_app.LoadIconPack(), "");
    ASSERT_NE(g_hIconPack, nullptr);
    EXPECT_TRUE(g_hIconPack->IsLoaded());
    ASSERT_EQ(g_nPackIconCount, 22);
    EXPECT_EQ(g_pPackIconMap[0].szName, "ICONPACK00");
    EXPECT_EQ(g_pPackIconMap[21].szName, "ICONPACK21");

    // TearDown frees again, so FreeIconPack has to accept a pack that is already gone.
    m_app.FreeIconPack();
    EXPECT_EQ(g_hIconPack, nullptr);
    CDynamicLibrary unloaded;
    EXPECT_FALSE(m_app.LoadPackIconMap(unloaded)) << "a pack that is not loaded has no HTML resource";
}
