// What the window manager makes of the program's windows: where it maps them, what it offers for them, and
// which of them is on top.
#include "DesktopScenario.h"

namespace
{

class WindowManager : public DesktopScenario
{
protected:
    // A dialog of a menu, by the menu's and the item's keys.
    std::optional<XClientWindow> OpenFromMenu(const char* menu, const char* item, const QString& title)
    {
        m_desktop->Key(menu, {"Alt_L"});
        if (!Step("menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
            return std::nullopt;
        m_desktop->Key(item);
        return WaitForWindow(title);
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

// A dialog is moved and closed, never maximised; the main window can still be minimised.
TEST_F(WindowManager, DialogsCannotBeMaximised)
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
    EXPECT_TRUE(m_desktop->AllowedActions(MainWindow()->id).contains("_NET_WM_ACTION_MINIMIZE"));
    ASSERT_TRUE(EnterLearnMode()); // the Setup menu is Learn Mode's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<XClientWindow> dialog = OpenFromMenu(c.menu, c.item, c.title);
        ASSERT_TRUE(dialog);
        const QStringList actions = m_desktop->AllowedActions(dialog->id);
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << actions.join(' ').toStdString();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(' ').toStdString();
        EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.join(' ').toStdString();
        EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions.join(' ').toStdString();
        m_desktop->Key("Escape");
        ASSERT_TRUE(WaitForWindowGone(c.title));
    }
    ASSERT_TRUE(ExitProgram());
}

} // namespace
