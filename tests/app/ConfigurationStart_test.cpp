// The main window with its own configuration store on a temporary data folder: what starts and exits leave
// in the folder.
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "platform/ResString.h"

#include "support/QtPrinters.h"

#include <QImage>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace
{

const QByteArray kNewerFormat = QByteArray::fromHex("5401000000000000");

// A start that ended on a damaged file: reported, nothing written, and the next process may save again.
void ExpectDamagedStart(CMainDlgHarness& h, const QString& damaged)
{
    EXPECT_FALSE(h.Start());
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    // The box names the file and what is wrong with it.
    EXPECT_EQ(h.prompts.boxes[0].text,
              LoadResString(2002) + "\n\n" + h.DataPath(damaged) + ": a configuration of a newer format");
    EXPECT_EQ(h.ReadConfig("\\Quilvane.BADcfg").toLatin1(), kNewerFormat);
    EXPECT_FALSE(h.Exists("\\Quilvane.cfg"));
    h.prompts.boxes.clear();
    g_bNoSave = false;
}

} // namespace

TEST(ConfigurationStart, WithoutAFileANewDeviceIsSavedAtExitAndLoadedNextTime)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_FALSE(h.Exists("\\Quilvane.cfg"));
    h.dlg->ExitProgram(false);
    ASSERT_TRUE(h.Exists("\\Quilvane.cfg"));

    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_TRUE(h.Exists("\\Quilvane.SAVcfg"));
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), h.ReadConfig("\\Quilvane.SAVcfg"));
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

TEST(ConfigurationStart, DamagedFileGoesAsideAndTheNextStartTakesTheSavedCopy)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    h.dlg->ExitProgram(false);
    ASSERT_TRUE(h.Start());
    h.dlg->ExitProgram(false);
    ASSERT_TRUE(h.Exists("\\Quilvane.SAVcfg"));

    h.WriteConfig("\\Quilvane.cfg", QString::fromLatin1(kNewerFormat));
    ExpectDamagedStart(h, "\\Quilvane.cfg");
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_TRUE(h.Exists("\\Quilvane.cfg"));
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

// With only a damaged saved copy, that copy goes aside, so the start after gets past it.
TEST(ConfigurationStart, DamagedSavedCopyGoesAsideAndTheNextStartBeginsAnew)
{
    CMainDlgHarness h;
    h.realStore = true;
    h.WriteConfig("\\Quilvane.SAVcfg", QString::fromLatin1(kNewerFormat));
    ExpectDamagedStart(h, "\\Quilvane.SAVcfg");
    EXPECT_FALSE(h.Exists("\\Quilvane.SAVcfg"));
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

// The web pages take the button icons from the window, which has them from its configuration.
TEST(ConfigurationStart, TheWindowGivesTheConfigurationsIcons)
{
    CQuilvane2App app;
    ASSERT_TRUE(app.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
    CMainDlgHarness h;
    EXPECT_TRUE(h.NewWindow().GetIcon(3, 5).isNull()) << "no configuration yet";
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.dlg->GetIcon(3, 5).size(), QSize(96, 96));
    EXPECT_TRUE(h.dlg->GetIcon(-1, 5).isNull());
    EXPECT_TRUE(h.dlg->GetIcon(3, 7).isNull());
    h.dlg->ExitProgram(false);
}
