/*
 * Checks what the main dialog offers the rest of the program: device lookup, guidance tips,
 * reference counts, custom colours, hotkey texts, file associations, special folders and wrapped
 * tool tips. The window tests start a CMainDlgHarness and then call the dialog or hand it messages
 * directly, so timer work runs at once instead of after a wait. Hotkey texts and Exec lines are
 * plain functions fed from tables of cases. The file and folder tests share a fixture that lays
 * out a small XDG desktop on disk before each test. Guidance progress is a global, so the guidance
 * tests clear it before they end.
 */
#include "MainDlgHarness.h"
#include "ScopedXdgDesktop.h"

#include "app/AppGlobals.h"
#include "app/BalloonHelp.h"
#include "app/Configuration.h"
#include "app/DesktopApps.h"
#include "app/Guidance.h"
#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/LastError.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>

namespace
{

// The comparison is case-sensitive and trims no spaces, and of two devices with the same name the
// first one wins, so "TV" gives index 0 and not 2. Tabs and line breaks in a device name count as
// absent: "Big\tAmp\r\n" is found as "BigAmp". An empty name finds nothing.
TEST(MainDlgServices, FindDeviceByNameIsExactAndIgnoresLineBreaksAndTabs)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp", "TV"}));
    // The rename also takes the plain name "Amp" away from device 1, which is why that case
    // expects no match.
    h.Device(1)->SetName(QStringLiteral("Big\tAmp\r\n"));
    struct Case {
        const char* name;
        int index; // -1 not found
    };
    for (const Case& c :
         {Case{"TV", 0}, Case{"tv", -1}, Case{"TV ", -1}, Case{"BigAmp", 1}, Case{"Amp", -1}, Case{"", -1}}) {
        CIRDevice* found = nullptr;
        EXPECT_EQ(h.dlg->FindDeviceByName(QString::fromUtf8(c.name), found), c.index >= 0) << c.name;
        EXPECT_EQ(found, c.index >= 0 ? h.Device(c.index) : nullptr) << c.name;
    }
}

// The menu item switches the guidance with the option and its check mark; the timer shows the first tip on the
// screen, and what the panels report reaches the tips.
TEST(MainDlgServices, GuidanceMenuItemRunsTheTipsOnTheWindow)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV"}));
    QAction* item = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>(), ID_USER_GUIDANCE);
    ASSERT_NE(item, nullptr);
    // Starts from a mask with bits set, so that the zero expected below can only come from
    // switching the guidance on.
    g_dwGuidanceDone = 0x7FF;
    h.dlg->OnMessage(WM_COMMAND, ID_USER_GUIDANCE, 0);
    EXPECT_TRUE(g_dwOptions & OPT_USER_GUIDANCE);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(g_dwGuidanceDone, 0u) << "switching on forgets the learned tips";
    ASSERT_NE(h.dlg->Guidance(), nullptr);
    EXPECT_EQ(h.dlg->Guidance()->Step(), 1);
    EXPECT_TRUE(h.dlg->IsTimerRunning(TIMER_GUIDANCE));

    // The tick is delivered by hand. Switching on only starts the timer; the balloon is looked up
    // after the tick that shows the tip.
    h.dlg->OnMessage(WM_TIMER, TIMER_GUIDANCE, 0);
    auto* balloon = dynamic_cast<CBalloonHelp*>(h.dlg->Guidance()->Balloon());
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->HasWindow());
    EXPECT_TRUE(balloon->Window()->isVisible());
    EXPECT_EQ(h.dlg->Guidance()->Shown(), 1);

    // The event takes the panels' own route through PanelHost. It marks tip 7 as learned and takes
    // down the balloon even though tip 1 is the one showing, and the step falls back to 0.
    PanelHost().GuidanceEvent(GUIDE_CTRL_DRAG, 0);
    EXPECT_FALSE(balloon->HasWindow());
    EXPECT_EQ(h.dlg->Guidance()->Step(), 0);
    EXPECT_TRUE(CGuidance::IsLearned(7));

    h.dlg->OnMessage(WM_COMMAND, ID_USER_GUIDANCE, 0);
    EXPECT_FALSE(g_dwOptions & OPT_USER_GUIDANCE);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(h.dlg->Guidance()->Balloon(), nullptr);
    // The mask is global and now holds tip 7, so it is cleared for the tests that run after this
    // one.
    g_dwGuidanceDone = 0;
}

// In Learn Mode the setup tip points at the Setup menu; the device tab menu pauses the tips until it closes,
// which teaches the device tip.
TEST(MainDlgServices, GuidanceFollowsTheMenusOfTheWindow)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV"}));
    h.dlg->SetLearnMode(true);
    // Learn Mode is already on when the guidance starts, so tip 1 counts as learned at once and
    // the first balloon carries tip 2.
    h.dlg->SetGuidance(true);
    EXPECT_TRUE(CGuidance::IsLearned(1));
    h.dlg->OnMessage(WM_TIMER, TIMER_GUIDANCE, 0);
    auto* balloon = dynamic_cast<CBalloonHelp*>(h.dlg->Guidance()->Balloon());
    ASSERT_TRUE(balloon && balloon->HasWindow());
    EXPECT_EQ(h.dlg->Guidance()->Shown(), 2);
    const auto* bar = h.dlg->GetWindow()->findChild<QMenuBar*>();
    const auto* wnd = static_cast<CBalloonWindow*>(balloon->Window());
    // The window position plus the pointer tip is the screen point the balloon points at. It has
    // to be the centre of the third entry of the menu bar (index 2), so reordering the menus
    // changes this expectation.
    EXPECT_EQ(wnd->pos() + wnd->PointerTip(), bar->mapToGlobal(bar->actionGeometry(bar->actions().at(2)).center()));

    QTabBar* tabs = h.Tabs()->tabBar();
    const QPointF at = tabs->tabRect(0).center();
    // A right press sent straight to the first tab opens the menu, which is found by its object
    // name "501". The menu must open without a blocking loop, because the checks below run while
    // it is still visible.
    QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tabs, &press);
    auto* menu = h.dlg->GetWindow()->findChild<QMenu*>("501");
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(balloon->HasWindow());
    EXPECT_EQ(h.dlg->Guidance()->Step(), 0);
    // Closing the menu ends the pause: the step goes from 0 back to 1, and tip 3 is now learned.
    menu->hide();
    EXPECT_EQ(h.dlg->Guidance()->Step(), 1);
    EXPECT_TRUE(CGuidance::IsLearned(3));
    h.dlg->SetGuidance(false);
    h.dlg->SetLearnMode(false);
    g_dwGuidanceDone = 0;
}

// Macros on every device count, each reported with the button that holds it.
TEST(MainDlgServices, CountReferencesGoesOverEveryDevice)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp"}));
    CUserButton* target = AddButton(*h.Device(0), QStringLiteral("Power"));
    CUserButton* local = AddButton(*h.Device(0), QStringLiteral("Local"));
    CUserButton* remote = AddButton(*h.Device(1), QStringLiteral("Remote"));
    // One step in local and two in remote make 3 references. The callback runs once for each step
    // and not once for each button, so remote is reported twice, after the button of the first
    // device.
    local->m_macroSteps.Add(target, 0);
    remote->m_macroSteps.Add(target, 0);
    remote->m_macroSteps.Add(target, 0);
    QList<CObject*> referrers;
    EXPECT_EQ(h.dlg->CountReferences(target, [&](CObject* by, UINT) { referrers.append(by); }), 3);
    EXPECT_EQ(referrers, (QList<CObject*>{local, remote, remote}));
    EXPECT_EQ(h.dlg->CountReferences(local, [](CObject*, UINT) {}), 0);
}

// The colour choosers' custom colours are the configuration's: black and white never, each colour once.
TEST(MainDlgServices, CustomColoursGoToTheConfiguration)
{
    CMainDlgHarness h;
    // Set before Start, so that the window comes up with the program's own configuration.
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    struct Case {
        COLORREF color;
        BOOL added;
    };
    // The cases are a sequence on one dialog: the second 0x123456 is refused only because the
    // first was stored.
    for (const Case& c : {Case{0x123456, true}, Case{0x123456, false}, Case{0xFFFFFF, false}, Case{0x000000, false},
                          Case{0x654321, true}})
        EXPECT_EQ(h.dlg->AddCustomColor(c.color), c.added) << std::hex << c.color;
}

// A code holds the scan code from bit 16 up, the extended-key flag in bit 24 and the HOTKEY_
// modifier flags.
struct HotkeyCase {
    DWORD code;
    const char* text;
};

// Moves a scan code to where the lParam of a Windows key message carries it: Scan(0x1E) is
// 0x1E0000.
constexpr DWORD Scan(DWORD scan)
{
    return scan << 16;
}
// Tells apart keys that share a scan code: 0x1C is "Enter" without this bit and "Num Enter" with
// it.
constexpr DWORD kExtendedKey = 1u << 24;

class HotkeyText : public ::testing::TestWithParam<HotkeyCase>
{
};

TEST_P(HotkeyText, NamesTheKeyWithItsModifiers)
{
    EXPECT_EQ(FormatHotkeyText(GetParam().code), QString::fromUtf8(GetParam().text));
}

// Modifiers come out in the fixed order Ctrl, Alt, Shift, whatever the order of the flags in the
// code. Code 0 gives an empty text, while a key without a name gives seven question marks, and so
// does a modifier without a key.
INSTANTIATE_TEST_SUITE_P(
    MainDlgServices, HotkeyText,
    ::testing::Values(HotkeyCase{0, ""}, HotkeyCase{Scan(0x1E), "A"},
                      HotkeyCase{Scan(0x1E) | HOTKEY_SHIFT | HOTKEY_ALT | HOTKEY_CTRL, "Ctrl-Alt-Shift-A"},
                      HotkeyCase{Scan(0x3F) | HOTKEY_CTRL, "Ctrl-F5"}, HotkeyCase{Scan(0x1C), "Enter"},
                      HotkeyCase{Scan(0x1C) | kExtendedKey, "Num Enter"},
                      HotkeyCase{Scan(0x4B) | kExtendedKey | HOTKEY_ALT, "Alt-Left"}, HotkeyCase{Scan(0x39), "Space"},
                      HotkeyCase{Scan(0x02) | HOTKEY_SHIFT, "Shift-1"}, HotkeyCase{HOTKEY_SHIFT, "Shift-???????"},
                      HotkeyCase{Scan(0x7F), "???????"}));

struct ExecCase {
    const char* exec;
    const char* file;
    QStringList args; // empty: refused
};

class DesktopExec : public ::testing::TestWithParam<ExecCase>
{
};

TEST_P(DesktopExec, SplitsWithoutAShell)
{
    // The fields the codes in an Exec line draw on: %c takes the name, %k the path of the entry
    // and %i the icon, which becomes the two arguments "--icon" and "editor-icon".
    DESKTOP_ENTRY entry;
    entry.path = QStringLiteral("/apps/editor.desktop");
    entry.name = QStringLiteral("Editor");
    entry.icon = QStringLiteral("editor-icon");
    entry.exec = QString::fromUtf8(GetParam().exec);
    EXPECT_EQ(ExpandDesktopExec(entry, QString::fromUtf8(GetParam().file)), GetParam().args) << GetParam().exec;
}

// The result is an argument list with the program first, so a file name with a space or a
// semicolon stays one argument and $HOME or backquotes stay plain text. Without a file, %f, %F and
// %U leave no argument at all, and %d and %m vanish too. An unclosed quote, a %F inside a longer
// word or an unknown code refuses the whole line instead of dropping the bad part.
INSTANTIATE_TEST_SUITE_P(
    MainDlgServices, DesktopExec,
    ::testing::Values(
        ExecCase{R"("/opt/My App/run" --open %f)", "/a b/c.txt", {"/opt/My App/run", "--open", "/a b/c.txt"}},
        ExecCase{"app %F", "", {"app"}}, ExecCase{"app %U", "/x", {"app", "/x"}},
        ExecCase{"app --name=%c %k", "", {"app", "--name=Editor", "/apps/editor.desktop"}},
        ExecCase{"app %i %f", "/x", {"app", "--icon", "editor-icon", "/x"}}, ExecCase{"app 100%%", "", {"app", "100%"}},
        ExecCase{R"(app "say \"hi\"")", "", {"app", R"(say "hi")"}},
        ExecCase{"app $HOME;ls `id` %f", "/x;rm", {"app", "$HOME;ls", "`id`", "/x;rm"}},
        ExecCase{"app %d %m two", "", {"app", "two"}}, ExecCase{R"(app "open)", "", {}}, ExecCase{"app x%F", "/x", {}},
        ExecCase{"app %z", "", {}}));

// A desktop of its own: the XDG folders pointed into a temporary folder for the test's life.
class FakeDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.IsValid());
        // The patterns are in lower case, yet Notes.TXT has to match *.txt. No pattern covers .xyz
        // or a name without a suffix, so those files have no type.
        Write("sys/mime/globs2", "# weight:type:glob\n50:text/plain:*.txt\n50:text/x-python:*.py\n"
                                 "50:text/html:*.html\n50:application/x-data:*.dat\n");
        Write("bin/My Editor", "#!/bin/sh\n", true);
        Write("bin/Browser", "#!/bin/sh\n", true);
        Write("Mixed/Tool.SH", "#!/bin/sh\n", true);
        Write("Mixed/Notes.TXT", "notes");
        Write("Mixed/Script.py", "print()");
        Write("Mixed/Page.html", "<p>");
        Write("Mixed/Table.dat", "1");
        Write("Mixed/Odd.xyz", "?");
        Write("Mixed/NoSuffix", "?");
        // The program's path has a space and is therefore quoted. The entry lists no MimeType, so
        // only a mimeapps list can lead to it.
        Write("data/applications/editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=\"" + Path("bin/My Editor") + "\" %F\n");
        Write("sys/applications/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                                                     Path("bin/Browser") + " --view %f\nMimeType=text/plain;\n");
        // An entry in a subfolder takes the folder into its id, joined by a dash, so the defaults
        // below name this one web-browser.desktop.
        Write("sys/applications/web/browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + Path("bin/Browser") + " %u\n");
        // The only application for .dat files names a program that does not exist, which gives the
        // separate result -4.
        Write("sys/applications/gone.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/gone %f\nMimeType=application/x-data\n");
        Write("config/mimeapps.list", "[Default Applications]\ntext/x-python=editor.desktop\n"
                                      "text/html=missing.desktop;web-browser.desktop;\n");
        Write("Mixed/Notes Link.desktop",
              "[Desktop Entry]\nType=Link\nName=Notes\nURL=file://" + Path("Mixed/Notes.TXT") + "\n");
        Write("Mixed/Editor Link.desktop",
              "[Desktop Entry]\nType=Application\nName=Ed\nExec=\"" + Path("bin/My Editor") + "\" %f\n");
        // Tool link leads to a real program, while Dangling points at a file that is never
        // created.
        QFile::link(Path("Mixed/Tool.SH"), Path("Mixed/Tool link"));
        QFile::link(Path("Mixed/Nowhere"), Path("Mixed/Dangling"));
    }
    QString Path(const QString& relative) const { return m_desktop.Path(relative); }
    void Write(const QString& relative, const QString& content, bool executable = false) const
    {
        m_desktop.Write(relative, content, executable);
    }

private:
    // Each test gets its own fixture object, so the lists and folders a test rewrites or deletes
    // do not carry over to the next.
    CScopedXdgDesktop m_desktop;
};

// Result 1 means the file, or the entry it is, names the program itself, and 0 that an association
// supplied it. Below zero, -1 is a file that is not there, -3 no association and -4 an associated
// program that is missing.
TEST_F(FakeDesktop, ProgramForFileFollowsTheAssociationsAndKeepsThePathsCase)
{
    struct Case {
        const char* file;
        int result;
        const char* program; // relative to the fake desktop; empty: none written
        DWORD lastError;
    };
    const Case cases[] = {
        {"Mixed/Tool.SH", 1, "Mixed/Tool.SH", 0},             // an executable is its own program
        {"Mixed/Tool link", 1, "Mixed/Tool.SH", 0},           // a symbolic link is followed
        {"Mixed/Notes.TXT", 0, "bin/Browser", 0},             // type listed by an installed application
        {"Mixed/Script.py", 0, "bin/My Editor", 0},           // a two-letter extension; the user's default
        {"Mixed/Page.html", 0, "bin/Browser", 0},             // a missing default is passed over
        {"Mixed/Notes Link.desktop", 0, "bin/Browser", 0},    // a link entry stands for its file
        {"Mixed/Editor Link.desktop", 1, "bin/My Editor", 0}, // an application entry for its program
        {"Mixed/Dangling", -1, "", 2},
        {"Mixed/Odd.xyz", -3, "", 1155},
        {"Mixed/NoSuffix", -3, "", 1155},
        {"Mixed/Table.dat", -4, "", 2}, // its program is not there
    };
    for (const Case& c : cases) {
        // Both starting values are markers: a failed lookup must leave the program string as it
        // was, and a successful one must reset the last error to 0.
        QString program = QStringLiteral("untouched");
        SetLastError(12345);
        EXPECT_EQ(CQuilvane2Dlg::GetProgramForFile(Path(c.file), program), c.result) << c.file;
        EXPECT_EQ(program, *c.program ? Path(c.program) : QStringLiteral("untouched")) << c.file;
        EXPECT_EQ(GetLastError(), c.lastError) << c.file;
    }
}

// The special folders are the desktop's XDG folders; an unknown id or a missing folder gives FALSE and an empty
// path.
TEST_F(FakeDesktop, SpecialFoldersAreTheDesktopsFolders)
{
    Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + Path("Docs") + "\"\n");
    ASSERT_TRUE(QDir().mkpath(Path("Docs")));
    const struct {
        int id;
        QString folder; // empty: none
    } cases[] = {
        {CSIDL_PROGRAMS, Path("data/applications")},
        {CSIDL_COMMON_PROGRAMS, Path("sys/applications")},
        {CSIDL_PERSONAL, Path("Docs")},
        {0x7F, {}},
    };
    for (const auto& c : cases) {
        // Unlike GetProgramForFile, a failure here empties the string, and the marker makes that
        // visible.
        QString path = QStringLiteral("untouched");
        EXPECT_EQ(GetSpecialFolderPath(nullptr, path, c.id, false), !c.folder.isEmpty()) << c.id;
        EXPECT_EQ(path, c.folder) << c.id;
    }
    ASSERT_TRUE(QDir(Path("data/applications")).removeRecursively());
    QString path = QStringLiteral("untouched");
    EXPECT_FALSE(GetSpecialFolderPath(nullptr, path, CSIDL_PROGRAMS, false));
    EXPECT_EQ(path, "");
}

TEST_F(FakeDesktop, RemovedAssociationsAndTheDesktopsOwnListCount)
{
    // The viewer is the only entry that lists text/plain, so removing it leaves Notes.TXT without
    // a program.
    Write("config/mimeapps.list", "[Removed Associations]\ntext/plain=viewer.desktop;\n");
    QString program;
    EXPECT_EQ(CQuilvane2Dlg::GetProgramForFile(Path("Mixed/Notes.TXT"), program), -3);
    Write("config/mate-mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n");
    // The desktop's own list is found by the lower-case desktop name, so MATE selects
    // mate-mimeapps.list and its default, the editor.
    qputenv("XDG_CURRENT_DESKTOP", "MATE");
    EXPECT_EQ(CQuilvane2Dlg::GetProgramForFile(Path("Mixed/Notes.TXT"), program), 0);
    EXPECT_EQ(program, Path("bin/My Editor"));
}

} // namespace

namespace
{

// The keystroke buttons learn which program's window takes their keys; without one the file itself is started.
TEST_F(FakeDesktop, ButtonsAskTheConfigurationForTheProgram)
{
    // Nothing below names this object, but the button host answers through it, so it has to
    // outlive both calls.
    CConfiguration config([](int, int) {});
    EXPECT_EQ(ButtonHost().GetProgramForFile(Path("Mixed/Script.py")), Path("bin/My Editor"));
    EXPECT_EQ(ButtonHost().GetProgramForFile(Path("Mixed/Odd.xyz")), Path("Mixed/Odd.xyz"));
}

} // namespace

// Tips of the program's widgets are held to the program-wide tip width that the start measured.
TEST(MainDlgServices, TipsWrapAtTheTipWidth)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    const QString text = QStringLiteral("Select the dongles to use with this device, press F1 for more information "
                                        "about them and about the bands they send on");
    QWidget widget;
    widget.setToolTip(text);
    widget.show();
    // The help event is made by hand and sent through the application, as hovering would do, so
    // the program-wide tip handling sees it.
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &event);
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    const QStringList lines = QToolTip::text().split(u'\n');
    EXPECT_GT(lines.size(), 1);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), g_nDlu100X) << line.toStdString();
    // Joining the lines with single spaces gives back the original, so each break replaced exactly
    // one space and no word was split or lost.
    EXPECT_EQ(lines.join(u' '), text);
    QToolTip::hideText();
}
