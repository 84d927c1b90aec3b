#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "drivers/Base_IO.h"
#include "panels/ButtonFonts.h"
#include "panels/PanelGeometry.h"
#include "platform/Archive.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

TEST(MainDlgStart, WithoutAFileOneNewDeviceAndTheFileIsWrittenAtExit)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_EQ(h.Tabs()->currentIndex(), 0);
    // Starting without a file writes none. The file first appears on ExitProgram(false) below, so
    // the single write counted at the end is the one made by the exit.
    EXPECT_FALSE(h.Exists("\\Quilvane.cfg"));
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Initialization Complete");
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_STATUS_CLEAR), 3000);
    EXPECT_TRUE(h.prompts.boxes.isEmpty());

    EXPECT_EQ(h.dlg->ExitProgram(false), 0);
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_FALSE(h.dlg->GetWindow()->isVisible());
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), "339\n*New");
    EXPECT_EQ(h.store->filesWritten, 1);
}

// Three starts: a good file, the same file damaged, and the start after that.
TEST(MainDlgStart, DamagedFileGoesAsideAndTheNextStartTakesTheSavedCopy)
{
    CMainDlgHarness h;
    h.WriteConfig("\\Quilvane.cfg", "339\nTV\nAmp");
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), (QStringList{"TV", "Amp"}));
    EXPECT_EQ(h.ReadConfig("\\Quilvane.SAVcfg"), "339\nTV\nAmp"); // the file loaded, kept aside
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), "339\nTV\nAmp");    // and written anew
    h.dlg->ExitProgram(true);

    // Only the main file is overwritten. The SAVcfg copy made by the first start stays in the
    // folder, and the third start depends on it.
    h.WriteConfig("\\Quilvane.cfg", "damaged");
    // The journal runs on across starts, so the first start's "reset devices" would still be in it
    // and spoil the check below.
    h.journal.clear();
    EXPECT_FALSE(h.Start());
    EXPECT_TRUE(h.dlg->IsEnded());
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2002) + "\n\n" + h.DataPath("\\Quilvane.cfg") + ": damaged");
    EXPECT_EQ(h.prompts.boxes[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(g_bNoSave);
    // The damaged file is moved, not copied: its bytes are under the BADcfg name and the main name
    // is free. That is why the next start goes on to the saved copy instead of failing on the same
    // file again.
    EXPECT_EQ(h.ReadConfig("\\Quilvane.BADcfg"), "damaged");
    EXPECT_FALSE(h.Exists("\\Quilvane.cfg"));
    EXPECT_EQ(h.store->filesWritten, 0);
    EXPECT_FALSE(h.journal.contains("reset devices")); // start-up stopped at the load
    EXPECT_FALSE(h.dlg->GetWindow()->isVisible());

    // The flag is a global and outlives the window, so the true set by the failed load would
    // otherwise carry over into the third start.
    g_bNoSave = false; // a new process
    h.journal.clear();
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.journal.contains("load Quilvane.SAVcfg"));
    EXPECT_EQ(h.TabTexts(), (QStringList{"TV", "Amp"}));
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), "339\nTV\nAmp");
    EXPECT_EQ(h.ReadConfig("\\Quilvane.BADcfg"), "damaged");
}

// One row gives the files present and the globals at the start, then the file expected to open and
// the name expected to be current afterwards.
struct FallbackCase {
    const char* what;
    QStringList files;  // in the data folder, each holding a device named after the file
    QString configFile; // g_strConfigFile at the start
    QString override;
    bool picked;
    QString loaded; // the device that came from the file, "*New" when none opened
    // This keeps the requested name even when a saved copy was opened: with Mine.SAVcfg loaded it
    // is still "\\Mine.cfg". It turns into "\\Quilvane.cfg" only when the search reaches the
    // default.
    QString configFileAfter;
};

TEST(MainDlgStart, FileNamesTriedInTurn)
{
    const FallbackCase cases[] = {
        {"the name itself",
         {"Quilvane.cfg", "Quilvane.SAVcfg"},
         "\\Quilvane.cfg",
         "",
         false,
         "Quilvane.cfg",
         "\\Quilvane.cfg"},
        {"SAVcfg in place of cfg",
         {"Quilvane.SAVcfg", "QuilvaneSAV.cfg"},
         "\\Quilvane.cfg",
         "",
         false,
         "Quilvane.SAVcfg",
         "\\Quilvane.cfg"},
        {"SAV.cfg in place of .cfg",
         {"QuilvaneSAV.cfg"},
         "\\Quilvane.cfg",
         "",
         false,
         "QuilvaneSAV.cfg",
         "\\Quilvane.cfg"},
        {"a missing override falls back to the default",
         {"Quilvane.cfg"},
         "\\Mine.cfg",
         "\\Mine.cfg",
         false,
         "Quilvane.cfg",
         "\\Quilvane.cfg"},
        {"the override's saved copy comes before the default",
         {"Mine.SAVcfg", "Quilvane.cfg"},
         "\\Mine.cfg",
         "\\Mine.cfg",
         false,
         "Mine.SAVcfg",
         "\\Mine.cfg"},
        {"a missing picked file falls back to the default",
         {"Quilvane.cfg"},
         "\\Sub\\Pick.cfg",
         "",
         true,
         "Quilvane.cfg",
         "\\Quilvane.cfg"},
        {"nothing anywhere", {}, "\\Mine.cfg", "\\Mine.cfg", false, "*New", "\\Quilvane.cfg"},
        {"the default is not tried twice", {}, "\\Quilvane.cfg", "", false, "*New", "\\Quilvane.cfg"},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness for each row keeps the files and journal of one case out of the next.
        CMainDlgHarness h;
        for (const QString& file : c.files)
            h.WriteConfig("\\" + file, "339\n" + file);
        g_strConfigFile = c.configFile;
        g_strCfgOverride = c.override;
        g_bConfigPicked = c.picked;
        ASSERT_TRUE(h.Start());
        EXPECT_EQ(h.TabTexts(), QStringList{c.loaded});
        EXPECT_EQ(g_strConfigFile, c.configFileAfter);
        // The override must be cleared once the default takes over, and kept while its own name is
        // still in use. For the missing override the name afterwards is the default, so empty is
        // expected; for Mine.SAVcfg both conditions are false, so the override must still be set.
        EXPECT_EQ(g_strCfgOverride.isEmpty(), c.configFileAfter == "\\Quilvane.cfg" || c.override.isEmpty());
        EXPECT_EQ(h.journal.count("load " + c.loaded), c.loaded == "*New" ? 0 : 1);
    }
}

// The start's steps in their order, as far as they reach the outside: a slot that fails to open is told
// after the devices are reset, and the start goes on.
TEST(MainDlgStart, StepsInOrder)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_TRAY_ICON;
    h.WriteConfig("\\Quilvane.cfg", "339\nTV");
    // A type of 99 makes this slot fail to open, which produces the message box expected as the
    // last step.
    theApp.m_aDongleSlots[2].Type = 99;
    CQuilvane2Dlg& dlg = h.NewWindow();
    // The result is kept rather than asserted here, because a failing ASSERT leaves the function
    // at once and the changed slot in the global theApp would reach later tests.
    const BOOL started = dlg.Create();
    theApp.m_aDongleSlots[2].Type = 0;
    ASSERT_TRUE(started);
    // This has to be an ASSERT, since the index 5 used below needs six entries.
    ASSERT_EQ(h.journal.size(), 6);
    // The rename comes before the save, so the file that loaded is what becomes the saved copy;
    // the other way round, the newly written file would be moved aside.
    EXPECT_EQ(h.journal.mid(0, 5),
              (QStringList{"tray add", "load Quilvane.cfg", "rename to SAVcfg", "save", "reset devices"}));
    EXPECT_TRUE(h.journal[5].startsWith("box ")) << h.journal[5].toStdString();
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Initialization Complete");
    EXPECT_EQ(dlg.GetWindow()->windowTitle(), theApp.m_strTitle);
    EXPECT_FALSE(dlg.GetWindow()->windowIcon().isNull());
}

TEST(MainDlgStart, ButtonFontsFromTheDialogFont)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_NE(g_pButtonFonts, nullptr);
    ASSERT_EQ(g_pButtonFonts->size(), kButtonFontCount);
    EXPECT_EQ(g_pButtonFonts->front().family(), h.dlg->GetWindow()->font().family());
    EXPECT_EQ(g_pButtonFonts->front().pointSize(), 6);
    EXPECT_EQ(g_pButtonFonts->back().pointSize(), 29);
    // The fonts live as long as the window. The global pointer must become null with it, so that
    // later code cannot reach deleted fonts.
    h.dlg.reset();
    EXPECT_EQ(g_pButtonFonts, nullptr);
}

TEST(MainDlgStart, WindowHasItsControlsAndPanelMeasures)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QDialog* window = h.dlg->GetWindow();
    EXPECT_EQ(window->objectName(), "110");
    for (UINT id : {IDC_STATUS_LINE, IDC_SEND_LAMP, IDC_RECEIVE_LAMP})
        EXPECT_NE(h.Control(id), nullptr) << id;
    ASSERT_NE(h.Tabs(), nullptr);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes keep the user from resizing the window, in line with the
    // missing maximise button.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(g_nPanelCx, 200);
    EXPECT_EQ(g_nPanelCy, 160);
    EXPECT_GT(g_nPanelScaleX, 0);
    EXPECT_EQ(g_nDlu100X, g_nDialogScaleX / 4);
    // The bottom row lies below the tab strip, the lamps right of the status line, send before receive.
    const QRect tabs = h.Tabs()->geometry();
    const QRect status = h.Control(IDC_STATUS_LINE)->geometry();
    const QRect send = h.Control(IDC_SEND_LAMP)->geometry();
    const QRect receive = h.Control(IDC_RECEIVE_LAMP)->geometry();
    // QRect::bottom() and right() are the last row and column inside the rectangle, so strictly
    // greater means that the controls do not overlap.
    EXPECT_GT(status.top(), tabs.bottom());
    EXPECT_GT(send.left(), status.right());
    EXPECT_GT(receive.left(), send.right());
    EXPECT_LE(receive.right(), tabs.right());
    // The margin counts the pixel rows below the lamps. The last row of the window is height() -
    // 1, so a height of 300 with a lamp ending at row 289 gives 10.
    EXPECT_EQ(h.dlg->m_nBottomMargin, window->height() - 1 - receive.bottom());
}

// A bigger panel grows the window and moves the bottom row; (0, 0) only measures.
TEST(MainDlgStart, PanelSizeGrowsTheWindow)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QDialog* window = h.dlg->GetWindow();
    const QSize before = window->size();
    const QRect lampBefore = h.Control(IDC_RECEIVE_LAMP)->geometry();
    h.dlg->SetPanelSize(0, 0);
    EXPECT_EQ(window->size(), before);
    h.dlg->SetPanelSize(240, 200);
    EXPECT_EQ(g_nPanelCx, 240);
    EXPECT_EQ(g_nPanelCy, 200);
    // The default width stays at the 200 of the start while the current width follows the call.
    EXPECT_EQ(g_nPanelDefaultCx, 200);
    const int dx = window->width() - before.width();
    const int dy = window->height() - before.height();
    EXPECT_GT(dx, 0);
    EXPECT_GT(dy, 0);
    // The lamp must move by exactly the window's growth, which keeps its distance to the right and
    // bottom edges.
    EXPECT_EQ(h.Control(IDC_RECEIVE_LAMP)->geometry(), lampBefore.translated(dx, dy));
}

TEST(MainDlgStart, WindowOptions)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_ALWAYS_ON_TOP | OPT_MINIMIZE_AT_START;
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.dlg->GetWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_MINIMIZE), 1000);
    // The expiry is handed over directly to save the one-second wait. The handler must stop the
    // timer, as it would otherwise minimise the window again every second.
    h.dlg->OnMessage(WM_TIMER, TIMER_MINIMIZE, 0);
    EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_MINIMIZE));
    // Without the tray icon the posted minimise minimises.
    EXPECT_TRUE(WaitFor([&] { return h.dlg->GetWindow()->isMinimized(); }));
}

// The window takes the lamp messages that drivers post from their threads.
TEST(MainDlgStart, DriversReachTheLamps)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // Five seconds keep the receive timer running long enough to be seen. The join only ensures
    // that the message has been posted; it is handled later by the window's event loop, hence the
    // wait.
    std::thread worker([] { PostFlashIndicator(1, 5000); });
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return h.dlg->IsTimerRunning(TIMER_RECEIVE_LAMP); }));
    h.dlg->DestroyWindow();
    PostFlashIndicator(0, 5000); // goes nowhere once the window is gone
}
