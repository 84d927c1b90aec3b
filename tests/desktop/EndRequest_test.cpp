// Ending the program while its windows are open: Ctrl+C in its terminal (SIGINT) with a window of each kind
// open, and Alt+X pressed in a window that holds the main window back. Each closes the windows as cancelled,
// saves the change made before (a button dropped from the kit) and ends the program with status 0.
#include "DesktopScenario.h"

#include <QFile>
#include <csignal>

namespace
{

// Inside the main window's client area: the dropped button and group, and the device's tab with the item of its
// menu. Controls, from a window's client corners: a negative coordinate counts from the right or bottom edge.
constexpr QPoint kGroupSpot(250, 100);
constexpr QPoint kDeviceTab(53, 36);
constexpr QPoint kDevicePropertiesItem(60, 146);
constexpr QPoint kKitGroupBox(144, 25);
constexpr QPoint kSheetActionSet(-76, 184);
constexpr QPoint kSheetAppearanceSet(-64, 72);
constexpr QPoint kScopeButton(-52, -51);
constexpr QPoint kManualEdit(-52, -23);
constexpr QPoint kOkButton(-138, -23);
constexpr QPoint kColorTab(137, 24);
constexpr QPoint kFillColorSet(181, 89);

constexpr const char* kSheetTitle = "Button Properties";
constexpr const char* kAppearanceTitle = "Button Appearance";
constexpr const char* kSignalEntryTitle = "Manual Signal Entry";
// What the drop adds to the saved configuration: the class record of the button.
constexpr const char* kDroppedButton = "CUserButton";

// The end of a request comes within this; the program's end at the end of a session must not keep it waiting.
constexpr int kEndMs = 5000;

// A text as the configuration file stores it.
QByteArray Utf16(const char* text)
{
    const QString string = QString::fromLatin1(text);
    return QByteArray(reinterpret_cast<const char*>(string.utf16()), string.size() * 2);
}

QPoint At(const QRect& area, QPoint offset)
{
    return QPoint(offset.x() < 0 ? area.right() + 1 + offset.x() : area.left() + offset.x(),
                  offset.y() < 0 ? area.bottom() + 1 + offset.y() : area.top() + offset.y());
}

class EndRequest : public DesktopScenario
{
protected:
    struct Kind {
        const char* title; // the window open last
        std::function<bool()> open;
    };

    // A new start on a new configuration, in Learn Mode, with a button dropped from the kit.
    std::optional<XClientWindow> StartWithADroppedButton()
    {
        for (const char* name : {"data/Quilvane.cfg", "data/Quilvane.SAVcfg"})
            QFile::remove(m_dir.filePath(name));
        if (!StartProgram())
            return std::nullopt;
        const std::optional<XClientWindow> kit = EnterLearnMode();
        if (!kit || !DropKitButton(*kit))
            return std::nullopt;
        return kit;
    }

    QByteArray SavedConfiguration() const
    {
        QFile file(m_dir.filePath("data/Quilvane.cfg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The program ends within the limit, in order, with the dropped button saved.
    void ExpectEndedAndSaved()
    {
        EXPECT_EQ(m_program->WaitForEnd(kEndMs), 0) << "the end request did not end the program in order";
        EXPECT_TRUE(SavedConfiguration().contains(kDroppedButton)) << "the change made before was not saved";
    }

    void ClickIn(const QString& title, QPoint control)
    {
        if (const std::optional<XClientWindow> window = m_desktop->Find(title))
            m_desktop->Click(At(window->client, control));
    }

    bool OpenFromMenu(const char* menu, const QList<const char*>& items)
    {
        m_desktop->Key(menu, {"Alt_L"});
        if (!Step("menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
            return false;
        for (const char* item : items)
            m_desktop->Key(item);
        return true;
    }

    // Setup > Device > "Add Device Set...".
    bool FileChooser() { return OpenFromMenu("s", {"v", "a"}); }

    bool ButtonProperties() { return ChooseMenuItem(OnMain(kDropSpot), kFirstMenuItem) && WaitForWindow(kSheetTitle); }

    bool ButtonAppearance()
    {
        if (!ButtonProperties())
            return false;
        ClickIn(kSheetTitle, kSheetAppearanceSet);
        return WaitForWindow(kAppearanceTitle).has_value();
    }

    // Into the label's box, which has the keys when the sheet opens; the button shows the label at once.
    bool TypeLabel(const QString& label)
    {
        m_desktop->Type(label);
        return true;
    }

    bool ScopeOverTheSheet()
    {
        if (!ButtonProperties())
            return false;
        ClickIn(kSheetTitle, kSheetActionSet);
        if (!WaitForWindow("Set Command"))
            return false;
        ClickIn("Set Command", kScopeButton);
        return WaitForWindow("IR Scope").has_value();
    }

    // Five deep: the sheet, the signal's setup, its scope, the scope's manual entry and the entry's box that
    // explains a malformed code.
    bool BoxFiveDeep()
    {
        if (!ScopeOverTheSheet())
            return false;
        ClickIn("IR Scope", kManualEdit);
        if (!WaitForWindow(kSignalEntryTitle))
            return false;
        m_desktop->Type("XYZ1");
        ClickIn(kSignalEntryTitle, kOkButton);
        return Step("explanation box", [&] {
            int entries = 0;
            for (const XClientWindow& client : m_desktop->Clients())
                entries += client.viewable && client.title.startsWith(kSignalEntryTitle);
            return entries == 2;
        });
    }

    bool ColorChooser()
    {
        if (!ButtonAppearance())
            return false;
        ClickIn(kAppearanceTitle, kColorTab);
        ClickIn(kAppearanceTitle, kFillColorSet);
        return true;
    }

    bool GroupAppearance(const XClientWindow& kit)
    {
        m_desktop->Drag(kit.client.topLeft() + kKitGroupBox, OnMain(kGroupSpot));
        return Step("kit ghost gone", [&] { return m_desktop->OpenMenus().isEmpty(); }) &&
               ChooseMenuItem(OnMain(kGroupSpot), kFirstMenuItem);
    }
};

// Ctrl+C with a window of each kind open, tabbed sheets among them, and windows nested several deep.
TEST_F(EndRequest, InterruptClosesAnyWindowSavesAndEnds)
{
    const XClientWindow* kit = nullptr;
    const Kind kinds[] = {
        {"Device Properties", [&] { return ChooseMenuItem(OnMain(kDeviceTab), kDevicePropertiesItem); }},
        {kAppearanceTitle, [&] { return ButtonAppearance(); }},
        {"ButtonGroup Appearance", [&] { return GroupAppearance(*kit); }},
        {kSheetTitle, [&] { return ButtonProperties(); }},
        {"Program Options", [&] { return OpenFromMenu("s", {"p"}); }},
        {"Add Device Set", [&] { return FileChooser(); }},
        {"Select Color", [&] { return ColorChooser(); }},
        {kSignalEntryTitle, [&] { return BoxFiveDeep(); }},
        {"IR Scope", [&] { return ScopeOverTheSheet(); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.title);
        const std::optional<XClientWindow> started = StartWithADroppedButton();
        ASSERT_TRUE(started);
        kit = &*started;
        ASSERT_TRUE(kind.open());
        ASSERT_TRUE(WaitForWindow(kind.title));
        m_program->Signal(SIGINT);
        ExpectEndedAndSaved();
    }
}

// Alt+X in a modal dialog, and in a tabbed sheet over the property sheet while a typed label shows on the
// button: the label goes as the sheet is cancelled, and the button is saved without it.
TEST_F(EndRequest, AltXUnderADialogEndsAsCancelled)
{
    constexpr const char* kTypedLabel = "Zebra";
    const Kind kinds[] = {
        {"About", [&] { return OpenFromMenu("h", {"a"}); }},
        {kAppearanceTitle, [&] { return ButtonAppearance() && TypeLabel(kTypedLabel); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.title);
        ASSERT_TRUE(StartWithADroppedButton());
        ASSERT_TRUE(kind.open());
        ASSERT_TRUE(WaitForWindow(kind.title));
        m_desktop->Key("x", {"Alt_L"});
        ExpectEndedAndSaved();
        EXPECT_FALSE(SavedConfiguration().contains(Utf16(kTypedLabel)));
    }
}

// Under a modal dialog Alt+L still switches Learn Mode and Alt+E opens and closes the timer event schedule.
TEST_F(EndRequest, AltKeysUnderAModalDialog)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenFromMenu("h", {"a"}));
    ASSERT_TRUE(WaitForWindow("About"));
    m_desktop->Key("l", {"Alt_L"});
    ASSERT_TRUE(WaitForWindow(kKitTitle));
    m_desktop->Key("e", {"Alt_L"});
    ASSERT_TRUE(WaitForWindow("Timer Event Schedule"));
    m_desktop->Key("e", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone("Timer Event Schedule"));
    m_desktop->Key("l", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    ASSERT_TRUE(m_desktop->Find("About"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("About"));
    ASSERT_TRUE(ExitProgram());
}

} // namespace
