// A new user's first steps with the program, on a desktop with a real window manager: Learn Mode, a button
// dragged from the kit, its menu and property sheet, the dialogs of the menus, and a second start (minimising
// is EveryWindowManager_test's).
#include "DesktopScenario.h"

namespace
{

// Inside the main window's client area: a spot of the panel left free.
constexpr QPoint kFreeSpot(250, 230);

class NewUser : public DesktopScenario
{
protected:
    // A right-click on the dropped button and its first item, "Button Properties...".
    std::optional<XClientWindow> OpenButtonProperties()
    {
        if (!ChooseMenuItem(OnMain(kDropSpot), kFirstMenuItem))
            return std::nullopt;
        return WaitForWindow("Properties");
    }

    // A new user's way to a property sheet: Learn Mode, a button from the kit, its menu.
    std::optional<XClientWindow> PropertiesOfADroppedButton()
    {
        if (!StartProgram())
            return std::nullopt;
        const std::optional<XClientWindow> kit = EnterLearnMode();
        return kit ? PropertySheetOfAKitButton(*kit) : std::nullopt;
    }
};

// The button's own menu opens, not the window's: its first item is the button's properties.
TEST_F(NewUser, RightClickOnDroppedButtonOpensItsMenu)
{
    const std::optional<XClientWindow> sheet = PropertiesOfADroppedButton();
    ASSERT_TRUE(sheet);
    ExpectPlacedClear(*sheet, {*MainWindow(), *m_desktop->Find(kKitTitle)});
    // Ending with the sheet open is the sheet's own scenario below.
}

// On free panel space only the panel's menu opens: one Escape leaves no menu behind.
TEST_F(NewUser, RightClickOnFreePanelSpaceOpensOneMenu)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(EnterLearnMode());
    m_desktop->Click(OnMain(kFreeSpot), 3);
    ASSERT_TRUE(Step("panel menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(Step("no menu left", [&] { return m_desktop->OpenMenus().isEmpty(); }));
    ASSERT_TRUE(ExitProgram());
}

// The window manager keeps Alt+Space; Learn Mode is also in the File menu, on and off.
TEST_F(NewUser, LearnModeFromTheFileMenu)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(LearnModeFromFileMenu());
    ASSERT_TRUE(WaitForWindow(kKitTitle));
    ASSERT_TRUE(LearnModeFromFileMenu());
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    ASSERT_TRUE(ExitProgram());
}

// The main window opens where it was left, after Learn Mode on and off.
TEST_F(NewUser, SecondStartKeepsTheWindowPlace)
{
    ASSERT_TRUE(StartProgram());
    const XClientWindow main = *MainWindow();
    const QPoint title = main.TitleBar();
    m_desktop->Drag(title, title - QPoint(250, 200));
    const QPoint moved = main.frame.topLeft() - QPoint(250, 200);
    ASSERT_TRUE(Step("main window moved", [&] { return MainWindow()->frame.topLeft() == moved; }));
    ASSERT_TRUE(EnterLearnMode());
    m_desktop->Key("l", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    ASSERT_TRUE(ExitProgram());

    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(MainWindow()->frame.topLeft(), moved);
    ASSERT_TRUE(ExitProgram());
}

// Escape cancels every dialog of the menus, which open on the screen.
TEST_F(NewUser, EscapeClosesTheMenusDialogs)
{
    struct Case {
        const char* menu;
        const char* item;
        const char* title;
    };
    const Case cases[] = {
        {"s", "d", "Setup"},
        {"s", "p", "Program Options"},
        {"h", "a", "About"},
    };
    ASSERT_TRUE(StartProgram());
    const std::optional<XClientWindow> kit = EnterLearnMode(); // the Setup menu is Learn Mode's
    ASSERT_TRUE(kit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Opened twice: the second opening stands where the first did, with no creep.
        QRect firstFrame;
        for (int opening = 0; opening < 2; ++opening) {
            m_desktop->Key(c.menu, {"Alt_L"});
            ASSERT_TRUE(Step("menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }));
            m_desktop->Key(c.item);
            const std::optional<XClientWindow> dialog = WaitForWindow(c.title);
            ASSERT_TRUE(dialog);
            ExpectPlacedClear(*dialog, {*kit});
            if (opening == 0)
                firstFrame = dialog->frame;
            else
                EXPECT_EQ(dialog->frame.topLeft(), firstFrame.topLeft());
            m_desktop->Key("Escape");
            ASSERT_TRUE(WaitForWindowGone(c.title));
        }
    }
    ASSERT_TRUE(ExitProgram());
}

// Escape closes the sheet and nothing else: the program goes on, and the button is there at the next start.
TEST_F(NewUser, EscapeClosesThePropertySheet)
{
    const std::optional<XClientWindow> sheet = PropertiesOfADroppedButton();
    ASSERT_TRUE(sheet);
    m_desktop->Click(sheet->TitleBar()); // the keyboard stays with the main window until then
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Properties"));
    ASSERT_TRUE(m_program->IsRunning());
    ASSERT_TRUE(ExitProgram());

    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(EnterLearnMode());
    ASSERT_TRUE(OpenButtonProperties());
}

// The property sheet moved by the user opens there again, not a title bar higher.
TEST_F(NewUser, PropertySheetReopensWhereItWasLeft)
{
    std::optional<XClientWindow> sheet = PropertiesOfADroppedButton();
    ASSERT_TRUE(sheet);
    const QPoint title = sheet->TitleBar();
    m_desktop->Drag(title, title + QPoint(0, -150));
    const QPoint moved = sheet->frame.topLeft() + QPoint(0, -150);
    ASSERT_TRUE(Step("sheet moved", [&] { return m_desktop->Find("Properties")->frame.topLeft() == moved; }));
    for (int reopen = 0; reopen < 2; ++reopen) {
        m_desktop->Close(m_desktop->Find("Properties")->id);
        ASSERT_TRUE(WaitForWindowGone("Properties"));
        sheet = OpenButtonProperties();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->frame.topLeft(), moved) << "reopened " << reopen + 1 << " times";
    }
}

} // namespace
