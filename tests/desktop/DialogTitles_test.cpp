// The title bars of the program's dialogs and message boxes under each window manager: each shows the program's
// icon, and its whole title.
#include "DesktopScenario.h"

#include <QFontMetrics>

namespace
{

// Inside the main window's client area the device's tab; in its menu "Device Properties...".
constexpr QPoint kDeviceTab(53, 36);
constexpr QPoint kDevicePropertiesItem(60, 146);
// Inside the property sheet's client area the action list and its "Set" (from the right edge).
constexpr QPoint kSheetAction(154, 141);
constexpr QPoint kSheetActionSet(-76, 184);
// Inside Macro Button Edit's client area, from its lower left corner: "Insert Delay".
constexpr QPoint kInsertDelay(175, -23);

// The face each manager draws titles in (its default theme), at the X server's 96 dots an inch.
struct TitleFont {
    const char* windowManager;
    const char* family;
    int points;
    bool bold;
};
constexpr TitleFont kTitleFonts[] = {
    {CXDesktop::kOpenbox, "Sans", 8, true},
    {CXDesktop::kIceWM, "DejaVu Sans", 12, false},
    {CXDesktop::kXfwm4, "Sans", 9, true},
};
// The title bar's icon and buttons beside the title: as many as a dialog shows at the least, each about as
// wide as the bar is high.
constexpr int kBarButtons = 3;

class DialogTitles : public AnyWindowManager
{
protected:
    int TitleWidth(const QString& title) const
    {
        for (const TitleFont& face : kTitleFonts) {
            if (WindowManagerName() == QLatin1String(face.windowManager)) {
                QFont font(QString::fromLatin1(face.family));
                font.setPixelSize(face.points * 96 / 72);
                font.setBold(face.bold);
                return QFontMetrics(font).horizontalAdvance(title);
            }
        }
        return 0;
    }

    // The dialog's title bar: the program's icon, room for the whole title.
    std::optional<XClientWindow> Shown(const QString& title)
    {
        const std::optional<XClientWindow> dialog = WaitForWindow(title);
        if (!dialog)
            return dialog;
        Step(title + " has the program's icon", [&] { return m_desktop->HasIcon(dialog->id); });
        const int bar = dialog->client.top() - dialog->frame.top();
        EXPECT_GE(dialog->frame.width(), TitleWidth(dialog->title) + kBarButtons * bar)
            << "the title \"" << dialog->title.toStdString() << "\" is cut";
        return dialog;
    }

    // A control of a window: an offset from its left or, when negative, right edge, and so on.
    void ClickIn(const QString& title, QPoint control)
    {
        const std::optional<XClientWindow> window = m_desktop->Find(title);
        if (!window)
            return;
        const QRect& area = window->client;
        m_desktop->Click(QPoint(control.x() < 0 ? area.right() + 1 + control.x() : area.left() + control.x(),
                                control.y() < 0 ? area.bottom() + 1 + control.y() : area.top() + control.y()));
    }

    bool Escape(const QString& title)
    {
        m_desktop->Key("Escape");
        return WaitForWindowGone(title);
    }
};

INSTANTIATE_UNDER_EVERY_WINDOW_MANAGER(DialogTitles);

// Device Properties from the tab's menu; the property sheet, Macro Button Edit from its action and Set Delay
// Time from there; the dongle dialogs and the message box of a gateway that does not answer.
TEST_P(DialogTitles, IconAndWholeTitle)
{
    ASSERT_TRUE(StartProgram());
    EXPECT_TRUE(m_desktop->HasIcon(MainWindow()->id));
    const std::optional<XClientWindow> kit = EnterLearnMode();
    ASSERT_TRUE(kit);
    ASSERT_TRUE(ChooseMenuItem(OnMain(kDeviceTab), kDevicePropertiesItem));
    ASSERT_TRUE(Shown("Device Properties"));
    ASSERT_TRUE(Escape("Device Properties"));

    ASSERT_TRUE(PropertySheetOfAKitButton(*kit));
    ASSERT_TRUE(Shown("Button Properties"));
    ClickIn("Button Properties", kSheetAction);
    ASSERT_TRUE(Step("action list", [&] { return !m_desktop->OpenMenus().isEmpty(); }));
    for (int i = 0; i < 3; ++i) // No Action, Send Command, Send Command w/Hold, Execute Macro
        m_desktop->Key("Down");
    m_desktop->Key("Return");
    ClickIn("Button Properties", kSheetActionSet);
    ASSERT_TRUE(Shown("Macro Button Edit"));
    const std::optional<XClientWindow> macro = m_desktop->Find("Macro Button Edit");
    m_desktop->Click(macro->client.bottomLeft() + kInsertDelay);
    ASSERT_TRUE(Shown("Set Delay Time"));
    ASSERT_TRUE(Escape("Set Delay Time"));
    ASSERT_TRUE(Escape("Macro Button Edit"));
    m_desktop->Close(m_desktop->Find("Button Properties")->id);
    ASSERT_TRUE(WaitForWindowGone("Button Properties"));

    ASSERT_TRUE(WaitForMainWindow());
    ASSERT_TRUE(OpenFromMenu("s", "d", "Main Setup"));
    ASSERT_TRUE(Shown("Main Setup"));
    m_desktop->Key("Tab"); // from the slot list to "Configure Dongle"
    m_desktop->Key("space");
    ASSERT_TRUE(Shown("Dongle Hardware Setup"));
    m_desktop->Key("G"); // the type list's only "G...": the gateway
    m_desktop->Key("Tab");
    m_desktop->Type("127.0.0.1:1"); // a port the gateway never listens on: the open fails
    m_desktop->Key("Return");
    ASSERT_TRUE(Shown("Error: Dongle"));
    ASSERT_TRUE(Escape("Error: Dongle"));
    ASSERT_TRUE(WaitForWindowGone("Dongle Hardware Setup"));
    ASSERT_TRUE(Escape("Main Setup"));
    ASSERT_TRUE(ExitProgram());
}

} // namespace
