// The main window with its own configuration store on a temporary data folder: what starts and exits leave
// in the folder.
#include "ConfigFiles.h"
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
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

void WriteFile(const CMainDlgHarness& h, const QByteArray& bytes)
{
    QFile file(h.DataPath("\\Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

CUserButton* FirstButton(const CMainDlgHarness& h)
{
    const CIRDevice* device = h.dlg->GetDevice(0);
    return device ? dynamic_cast<CUserButton*>(device->GetItemAt(0)) : nullptr;
}

// The window's size when started with a configuration of that panel width (and a height of 180) whose button
// reaches two billion units beyond the panel each way.
QSize WindowSizeWithPanelWidth(LONG cx)
{
    CMainDlgHarness h;
    h.realStore = true;
    StoredHeader header;
    header.panelCx = cx;
    StoredLook far;
    far.rect = {-2000000000, -2000000000, 2000000000, 2000000000};
    WriteFile(h, OneDeviceFile(339, header, {}, 0, {}, QStringLiteral("Play"), far));
    if (!h.Start())
        return {};
    EXPECT_EQ(g_nPanelCx, 400) << cx;
    EXPECT_EQ(g_nPanelCy, 180) << cx;
    const QSize size = h.dlg->GetWindow()->size();
    const CUserButton* button = FirstButton(h);
    EXPECT_TRUE(button && button->m_rcLayout == (RECT{0, 0, 40000, 18000})) << "the button covers the panel";
    EXPECT_TRUE(button && button->m_rcWindow.right < size.width() && button->m_rcWindow.bottom < size.height());
    h.dlg->ExitProgram(false);
    QFile written(h.DataPath("\\Quilvane.cfg"));
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().mid(80, 4), QByteArray::fromHex("90010000")) << "written back 400 wide";
    return size;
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

// A stored panel thirty million dialog units wide opens the window of the widest panel the shape dialog makes,
// with the button held to the panel.
TEST(ConfigurationStart, OutsizedPanelOpensAtTheWidestShape)
{
    const QSize widest = WindowSizeWithPanelWidth(400);
    ASSERT_FALSE(widest.isEmpty());
    EXPECT_EQ(WindowSizeWithPanelWidth(30000000), widest);
}

struct IconButtonCase {
    int version;
    const char* label; // files before 327 name the icon in the label
    LONG icon;         // kept from 327 on
};

// Buttons of files before 330 take their key functions from their icons' names, which the window's
// configuration answers; a new function then takes the first icon of its name.
TEST(ConfigurationStart, IconButtonsOfOlderFilesTakeTheirFunctionsFromTheIcons)
{
    const IconButtonCase cases[] = {{326, "IDI_PLAY_L", -1}, {329, "", 3}};
    for (const IconButtonCase& c : cases) {
        SCOPED_TRACE(c.version);
        ButtonFileEnvironment
            tables; // icons IDI_CLICK_DELAY, IDI_CLOCK1, IDI_CLOCK2, IDI_PLAY; functions TV, Timer, Play, Clock
        CMainDlgHarness h;
        h.realStore = true;
        StoredLook look;
        look.style |= BS_ICON;
        look.icon = c.icon;
        WriteFile(h, OneDeviceFile(c.version, {}, {}, 0, {}, QString::fromLatin1(c.label), look));
        ASSERT_TRUE(h.Start());
        EXPECT_EQ(ButtonHost().GetIconCount(), 4);
        CUserButton* button = FirstButton(h);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->m_nIcon, 3);
        EXPECT_EQ(button->m_nFunctionKey, 2) << "Play";

        EXPECT_EQ(button->SetFunctionKey(3), 2);
        EXPECT_EQ(button->m_nIcon, 1) << "the first icon named Clock";
        EXPECT_EQ(button->m_strLabel, "Clock") << "an empty label takes the new icon's name";
        h.dlg->ExitProgram(false);
    }
}
