// What the window manager makes of the program's windows: where it maps them, what it offers for them, and
// which of them is on top.
#include "DesktopScenario.h"
#include "fakes/FakeItach.h"

#include <QSettings>
#include <string>

namespace
{

class WindowManager : public DesktopScenario
{
protected:
    // A new start in Learn Mode, with a button's property sheet open.
    std::optional<XClientWindow> StartWithAPropertySheet()
    {
        if (!StartProgram())
            return std::nullopt;
        const std::optional<XClientWindow> kit = EnterLearnMode();
        return kit ? PropertySheetOfAKitButton(*kit) : std::nullopt;
    }

    // A dialog is moved and closed, never maximised.
    void ExpectFixedFrame(const XClientWindow& dialog) const
    {
        const QStringList actions = m_desktop->AllowedActions(dialog.id);
        const std::string told = dialog.title.toStdString() + ": " + actions.join(' ').toStdString();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << told;
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << told;
        EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << told;
        EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << told;
    }
};

// The kit is placed from the main window's frame, which the program may have measured while the window
// manager was still building it; each start is another chance of that.
TEST_F(WindowManager, ButtonKitMappedBesideTheWindowAtEachStart)
{
    constexpr int kStarts = 8;
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE(start + 1);
        ASSERT_TRUE(StartProgram());
        ASSERT_TRUE(EnterLearnMode());
        m_desktop->Key("l", {"Alt_L"});
        ASSERT_TRUE(WaitForWindowGone(kKitTitle));
        ASSERT_TRUE(ExitProgram());
    }
}

// The dongle dialogs are moved and closed, never maximised (the main window can still be minimised). A
// failure box raised while they are up comes on top of them and takes the keys: here a gateway slot given a
// loopback address where nothing listens, and OK once more without a change (a failed slot is tried again).
TEST_F(WindowManager, DongleDialogsFixedAndTheirFailureBoxOnTop)
{
    QString nobody;
    {
        CFakeItach gone;
        nobody = gone.Address();
    }
    ASSERT_TRUE(StartProgram());
    EXPECT_TRUE(m_desktop->AllowedActions(MainWindow()->id).contains("_NET_WM_ACTION_MINIMIZE"));
    ASSERT_TRUE(EnterLearnMode());
    const std::optional<XClientWindow> setup = OpenFromMenu("s", "d", "Main Setup");
    ASSERT_TRUE(setup);
    ExpectFixedFrame(*setup);
    m_desktop->Key("Tab"); // from the slot list to "Configure Dongle", where the focus stays
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        m_desktop->Key("space");
        const std::optional<XClientWindow> hardware = WaitForWindow("Dongle Hardware Setup");
        ASSERT_TRUE(hardware);
        ExpectFixedFrame(*hardware);
        if (answer == std::string("Escape")) {
            m_desktop->Key("G"); // the type list's only "G...": the gateway
            m_desktop->Key("Tab"); // the next row: the port name
            m_desktop->Type(nobody);
        }
        m_desktop->Key("Return");
        std::optional<XClientWindow> box;
        ASSERT_TRUE(Step("failure box on top", [&] {
            box = m_desktop->Find("Error: Dongle");
            const QList<unsigned long> stacking = m_desktop->Stacking();
            return box && !stacking.isEmpty() && stacking.constLast() == box->id &&
                   m_desktop->ActiveWindow() == box->id;
        }));
        ExpectFixedFrame(*box);
        m_desktop->Key(answer);
        ASSERT_TRUE(WaitForWindowGone("Error: Dongle"));
        ASSERT_TRUE(WaitForWindowGone("Dongle Hardware Setup"));
        ASSERT_TRUE(m_desktop->Find("Main Setup"));
        ASSERT_TRUE(Step("address saved", [&] {
            return QSettings(m_dir.filePath("registry.ini"), QSettings::IniFormat).value("Dongles/0/Port") ==
                   "sz:" + nobody;
        }));
    }
}

// The schedule view is a window of its own, opened at the top of the tab strip, over the panel, and fully on
// the screen; the main window goes on taking the keyboard beside it, and Alt+E closes it from there.
TEST_F(WindowManager, ScheduleViewOpensAtTheTabStripAndLetsTheWindowWork)
{
    ASSERT_TRUE(StartProgram());
    const std::optional<XClientWindow> view = OpenFromMenu("v", "e", "Timer Event Schedule");
    ASSERT_TRUE(view);
    const XClientWindow main = *MainWindow();
    EXPECT_TRUE(m_desktop->Screen().contains(view->frame));
    EXPECT_TRUE(main.client.contains(view->frame.topLeft())) << "the view does not open at the tab strip";
    ASSERT_TRUE(Step("view active", [&] { return m_desktop->ActiveWindow() == view->id; }));
    m_desktop->Click(main.TitleBar());
    ASSERT_TRUE(Step("main window active", [&] { return m_desktop->ActiveWindow() == main.id; }));
    ASSERT_TRUE(EnterLearnMode());
    m_desktop->Key("e", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone("Timer Event Schedule"));
    ASSERT_TRUE(ExitProgram());
}

// The button property sheet is a window without owner: minimising it minimises it alone, the window manager
// does not take the main window and the kit with it.
TEST_F(WindowManager, MinimisingThePropertySheetLeavesTheProgramOnScreen)
{
    const std::optional<XClientWindow> sheet = StartWithAPropertySheet();
    ASSERT_TRUE(sheet);
    m_desktop->Iconify(sheet->id);
    ASSERT_TRUE(Step("sheet minimised", [&] { return m_desktop->FindAny("Properties")->iconic; }));
    EXPECT_TRUE(m_desktop->Find(kMainTitle)) << "the main window went with the sheet";
    EXPECT_TRUE(m_desktop->Find(kKitTitle)) << "the kit went with the sheet";
    m_desktop->Activate(sheet->id);
    ASSERT_TRUE(WaitForWindow("Properties"));
    ASSERT_TRUE(Step("sheet active", [&] { return m_desktop->ActiveWindow() == sheet->id; }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Properties"));
    ASSERT_TRUE(ExitProgram());
}

// The session's end closes the button property sheet, which waits in a loop of its own, and the program ends
// in order.
TEST_F(WindowManager, SessionEndClosesThePropertySheet)
{
    ASSERT_TRUE(StartWithAPropertySheet());
    m_program->Terminate();
    EXPECT_EQ(m_program->WaitForEnd(CXDesktop::kWaitMs), 0) << "the program's end after SIGTERM";
}

} // namespace
