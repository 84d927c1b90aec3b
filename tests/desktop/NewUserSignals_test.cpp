// A new user makes a remote that sends: a network gateway as dongle, a signal typed into a button, a macro of
// it, the button's and the device's dialogs; then clicks the buttons outside Learn Mode and starts again.
// The gateway is a loopback peer speaking its protocol; every dialog met must stand clear of the main window
// and the button kit.
#include "DesktopScenario.h"
#include "fakes/FakeItach.h"

namespace
{

// Inside the main window's client area: where the signal button and the macro button are dropped, and the
// device's tab.
constexpr QPoint kSignalSpot(120, 120);
constexpr QPoint kMacroSpot(250, 120);
constexpr QPoint kDeviceTab(53, 36);
constexpr QPoint kDevicePropertiesItem(60, 146);

// Controls, from the client area's corners: a negative coordinate counts from the right or bottom edge.
constexpr QPoint kOkButton(-138, -23);
constexpr QPoint kConfigureDongle(66, -23);
constexpr QPoint kPortName(166, 49);
constexpr QPoint kScopeButton(-52, -51);
constexpr QPoint kManualEdit(-52, -23);
constexpr QPoint kSheetAction(154, 141);
constexpr QPoint kSheetActionSet(-76, 184);
constexpr QPoint kSheetAppearanceSet(-64, 72);

constexpr const char* kSheetTitle = "Button Properties";
constexpr const char* kSignalEntryTitle = "Manual Signal Entry";
// A Pronto code of two mark-space pairs, 38 kHz.
constexpr const char* kProntoCode = "0000 006D 0002 0000 0155 00AA 0015 0040";

// A NEC code as published (address 0x04, command 0x08): the frame once, then the short frame a held button repeats.
QString NecProntoCode()
{
    QString code = QStringLiteral("0000 006D 0022 0002 0157 00AC");
    for (int bit = 0; bit < 32; ++bit)
        code += (0xF708FB04u >> bit) & 1 ? QStringLiteral(" 0015 0041") : QStringLiteral(" 0015 0016");
    return code + QStringLiteral(" 0015 0689 0157 0056 0015 0E94");
}

QPoint At(const QRect& area, QPoint offset)
{
    return QPoint(offset.x() < 0 ? area.right() + 1 + offset.x() : area.left() + offset.x(),
                  offset.y() < 0 ? area.bottom() + 1 + offset.y() : area.top() + offset.y());
}

class NewUserSignals : public DesktopScenario
{
protected:
    // A dialog the user opened: it is there, on the screen and clear of the main window and the kit.
    std::optional<XClientWindow> Opened(const QString& title)
    {
        const std::optional<XClientWindow> dialog = WaitForWindow(title);
        if (!dialog)
            return dialog;
        QList<XClientWindow> others{*MainWindow()};
        if (const std::optional<XClientWindow> kit = m_desktop->Find(kKitTitle))
            others.append(*kit);
        ExpectPlacedClear(*dialog, others);
        return dialog;
    }

    // Clicks a control of a window found again by its title (the window may have grown meanwhile).
    void ClickIn(const QString& title, QPoint control)
    {
        if (const std::optional<XClientWindow> window = m_desktop->Find(title))
            m_desktop->Click(At(window->client, control));
    }

    bool DropKitButton(QPoint spot)
    {
        const std::optional<XClientWindow> kit = m_desktop->Find(kKitTitle);
        return kit && DesktopScenario::DropKitButton(*kit, spot);
    }

    std::optional<XClientWindow> OpenButtonProperties(QPoint spot)
    {
        if (!ChooseMenuItem(OnMain(spot), kFirstMenuItem))
            return std::nullopt;
        return Opened(kSheetTitle);
    }

    bool CloseButtonProperties()
    {
        ClickIn(kSheetTitle, QPoint(20, -10)); // the keyboard is the main window's until the sheet is clicked
        m_desktop->Key("Escape");
        return WaitForWindowGone(kSheetTitle);
    }

    // Setup > Dongle Setup..., "Configure Dongle" on slot 0, the gateway type and its address, OK, Close.
    bool SetGatewayDongle(const QString& address)
    {
        m_desktop->Key("s", {"Alt_L"});
        if (!Step("Setup menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
            return false;
        m_desktop->Key("d");
        if (!Opened("Main Setup"))
            return false;
        ClickIn("Main Setup", kConfigureDongle);
        if (!Opened("Dongle Hardware Setup"))
            return false;
        m_desktop->Type("GC"); // the type list has the keyboard: the gateway by its name
        ClickIn("Dongle Hardware Setup", kPortName);
        m_desktop->Type(address);
        m_desktop->Key("Return");
        if (!WaitForWindowGone("Dongle Hardware Setup"))
            return false;
        m_desktop->Key("Escape"); // as "Close": Return would take "Configure Dongle", which has the focus
        return WaitForWindowGone("Main Setup");
    }

    // From the sheet's command "Set": the signal setup, its scope, the scope's manual entry.
    bool OpenSignalEntry()
    {
        ClickIn(kSheetTitle, kSheetActionSet);
        if (!Opened("Set Command"))
            return false;
        ClickIn("Set Command", kScopeButton);
        if (!Opened("IR Scope"))
            return false;
        ClickIn("IR Scope", kManualEdit);
        return Opened(kSignalEntryTitle).has_value();
    }

    bool CloseScopeAndSave()
    {
        m_desktop->Key("Escape");
        if (!WaitForWindowGone("IR Scope"))
            return false;
        ClickIn("Set Command", kOkButton);
        return WaitForWindowGone("Set Command");
    }

    bool TypeSignal(const QString& code)
    {
        if (!OpenSignalEntry())
            return false;
        m_desktop->Type(code);
        ClickIn(kSignalEntryTitle, kOkButton);
        return WaitForWindowGone(kSignalEntryTitle) && CloseScopeAndSave();
    }

    // "Execute Macro" in the sheet's action list, its "Set", a click on each panel button, "Save".
    bool MakeMacro(const QList<QPoint>& steps)
    {
        ClickIn(kSheetTitle, kSheetAction);
        if (!Step("action list", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
            return false;
        for (int i = 0; i < 3; ++i) // No Action, Send Command, Send Command w/Hold, Execute Macro
            m_desktop->Key("Down");
        m_desktop->Key("Return");
        ClickIn(kSheetTitle, kSheetActionSet);
        if (!Opened("Macro Button Edit"))
            return false;
        for (const QPoint& step : steps)
            m_desktop->Click(OnMain(step));
        ClickIn("Macro Button Edit", kOkButton);
        return WaitForWindowGone("Macro Button Edit");
    }

    // Left clicks outside Learn Mode: each button sends one line to the gateway.
    void ClickSends(CFakeItach& gateway, QPoint spot)
    {
        const qsizetype before = gateway.LinesStartingWith("sendir,").size();
        m_desktop->Click(OnMain(spot));
        Step("gateway got sendir", [&] { return gateway.LinesStartingWith("sendir,").size() > before; });
    }

    // Out of Learn Mode, what a click on the button sends, and back into Learn Mode: the line from its frequency on
    // (the id before it counts the sends); empty when none came.
    QByteArray CodeSentOutsideLearnMode(CFakeItach& gateway, QPoint spot)
    {
        if (!LearnModeFromFileMenu() || !WaitForWindowGone(kKitTitle))
            return {};
        ClickSends(gateway, spot);
        const QList<QByteArray> sent = gateway.LinesStartingWith("sendir,");
        if (!LearnModeFromFileMenu() || !WaitForWindow(kKitTitle) || sent.isEmpty())
            return {};
        return sent.last().split(',').mid(3).join(',');
    }

    bool WaitForGatewayOpened(const CFakeItach& gateway, qsizetype times)
    {
        return Step("gateway opened", [&] { return gateway.LinesStartingWith("getdevices").size() >= times; });
    }

    // A new start in Learn Mode with the gateway as dongle, and a button with the code typed into it.
    bool StartWithATypedButton(CFakeItach& gateway, const QString& code)
    {
        return gateway.IsListening() && StartProgram() && EnterLearnMode() && SetGatewayDongle(gateway.Address()) &&
               WaitForGatewayOpened(gateway, 1) && DropKitButton(kSignalSpot) && OpenButtonProperties(kSignalSpot) &&
               TypeSignal(code) && CloseButtonProperties();
    }
};

// The whole way from a new start to a remote that sends, and the same remote at the next start.
TEST_F(NewUserSignals, GatewaySignalAndMacroSendAfterASecondStart)
{
    CFakeItach gateway;
    ASSERT_TRUE(StartWithATypedButton(gateway, kProntoCode));
    ASSERT_TRUE(DropKitButton(kMacroSpot));
    ASSERT_TRUE(OpenButtonProperties(kMacroSpot));
    ASSERT_TRUE(MakeMacro({kSignalSpot}));
    ASSERT_TRUE(CloseButtonProperties());

    ASSERT_TRUE(LearnModeFromFileMenu());
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    ClickSends(gateway, kSignalSpot);
    const QList<QByteArray> sent = gateway.LinesStartingWith("sendir,");
    ASSERT_FALSE(sent.isEmpty());
    // The typed pairs in carrier cycles, as the code gave them.
    EXPECT_TRUE(sent.first().endsWith(",341,170,21,64")) << sent.first().toStdString();
    ClickSends(gateway, kMacroSpot);
    ASSERT_TRUE(ExitProgram());

    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitForGatewayOpened(gateway, 2));
    ClickSends(gateway, kSignalSpot);
    ClickSends(gateway, kMacroSpot);
    ASSERT_TRUE(ExitProgram());
}

// A typed code shown again in the scope's manual entry and taken with OK, look after look, is the code as typed:
// the gateway gets the same code each time.
TEST_F(NewUserSignals, OkOnTheShownCodeLeavesWhatIsSentAlone)
{
    CFakeItach gateway;
    ASSERT_TRUE(StartWithATypedButton(gateway, NecProntoCode()));
    const QByteArray typed = CodeSentOutsideLearnMode(gateway, kSignalSpot);
    ASSERT_FALSE(typed.isEmpty());
    // The lead mark of 0157 cycles of 38029 Hz, at the carrier of 38095 Hz.
    EXPECT_TRUE(typed.contains(",344,172,")) << typed.toStdString();

    for (int look = 1; look <= 3; ++look) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(OpenButtonProperties(kSignalSpot));
        ASSERT_TRUE(OpenSignalEntry());
        ClickIn(kSignalEntryTitle, kOkButton);
        ASSERT_TRUE(WaitForWindowGone(kSignalEntryTitle));
        ASSERT_TRUE(CloseScopeAndSave());
        ASSERT_TRUE(CloseButtonProperties());
        EXPECT_EQ(CodeSentOutsideLearnMode(gateway, kSignalSpot).toStdString(), typed.toStdString());
    }
    ASSERT_TRUE(ExitProgram());
}

// A code that is not Pronto is explained in a box; the entry stays open for the correction, Escape ends it.
TEST_F(NewUserSignals, MalformedProntoCodeIsExplained)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(EnterLearnMode());
    ASSERT_TRUE(DropKitButton(kSignalSpot));
    ASSERT_TRUE(OpenButtonProperties(kSignalSpot));
    ASSERT_TRUE(OpenSignalEntry());
    m_desktop->Type("XYZ1");
    ClickIn(kSignalEntryTitle, kOkButton);
    const auto entries = [&] {
        int count = 0;
        for (const XClientWindow& client : m_desktop->Clients())
            count += client.viewable && client.title.startsWith(kSignalEntryTitle);
        return count;
    };
    ASSERT_TRUE(Step("explanation box", [&] { return entries() == 2; }));
    m_desktop->Key("Return");
    ASSERT_TRUE(Step("entry still open", [&] { return entries() == 1; }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone(kSignalEntryTitle));
    ASSERT_TRUE(m_desktop->Find("IR Scope"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("IR Scope"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Set Command"));
    ASSERT_TRUE(CloseButtonProperties());
    ASSERT_TRUE(ExitProgram());
}

// Button Appearance and Device Properties open clear of the panel and the kit, and again where they were left.
TEST_F(NewUserSignals, AppearanceAndDevicePropertiesReopenWhereLeft)
{
    struct Case {
        const char* title;
        std::function<void()> open;
    };
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(EnterLearnMode());
    ASSERT_TRUE(DropKitButton(kSignalSpot));
    ASSERT_TRUE(OpenButtonProperties(kSignalSpot));
    const Case cases[] = {
        {"Button Appearance", [&] { ClickIn(kSheetTitle, kSheetAppearanceSet); }},
        {"Device Properties", [&] { ChooseMenuItem(OnMain(kDeviceTab), kDevicePropertiesItem); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        std::optional<XClientWindow> dialog = Opened(c.title);
        ASSERT_TRUE(dialog);
        // Up and aside, so that the window manager need not pull it back onto the screen.
        const QPoint by(40, -60);
        const QPoint moved = dialog->frame.topLeft() + by;
        m_desktop->Drag(dialog->TitleBar(), dialog->TitleBar() + by);
        ASSERT_TRUE(Step("moved", [&] { return m_desktop->Find(c.title)->frame.topLeft() == moved; }));
        m_desktop->Close(dialog->id);
        ASSERT_TRUE(WaitForWindowGone(c.title));
        c.open();
        dialog = WaitForWindow(c.title);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->frame.topLeft(), moved);
        m_desktop->Close(dialog->id);
        ASSERT_TRUE(WaitForWindowGone(c.title));
    }
}

} // namespace
