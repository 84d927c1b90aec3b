// What a user meets whichever window manager runs the desktop (openbox, IceWM with its task bar, xfwm4): help at
// its section, minimising, a restart that keeps the process, and the keyboard alone.
#include "DesktopScenario.h"
#include "fakes/FakeItach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <utility>

namespace
{

// The help contexts of the main window and of the program options (the framework's 0x20000 + template).
constexpr int kMainWindowHelp = 0x20000 + 110;
constexpr int kProgramOptionsHelp = 0x20000 + 143;
// A Pronto code of two mark-space pairs, 38 kHz, and the pairs in carrier cycles as the gateway gets them.
constexpr const char* kProntoCode = "0000 006D 0002 0000 0155 00AA 0015 0040";
constexpr const char* kSentPairs = ",341,170,21,64";
// The first button of the stock TV panel, inside the main window's client area.
constexpr QPoint kPowerButton(50, 70);

class EveryWindowManager : public AnyWindowManager
{
protected:
    void SetUp() override
    {
        AnyWindowManager::SetUp();
        // The user's browser is a script that writes down the addresses it is given, as the desktop's default
        // for web pages; no browser named in the environment, no desktop environment.
        Write("browser", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + m_dir.filePath("browser-urls") + "'\n", true);
        Write("home/share/applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + m_dir.filePath("browser") +
                  " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
        Write("home/config/mimeapps.list", "[Default Applications]\ntext/html=recorder.desktop\n"
                                           "x-scheme-handler/http=recorder.desktop\n");
        m_programVariables.insert("BROWSER", "");
        m_programVariables.insert("XDG_CURRENT_DESKTOP", "");
    }

    void Write(const QString& name, const QString& text, bool executable = false)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).path());
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(text.toUtf8());
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

    QStringList BrowserUrls() const
    {
        QFile file(m_dir.filePath("browser-urls"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // F1 where the keyboard is; the address the browser got, which must lead to a section the page has.
    QUrl HelpFromF1()
    {
        const qsizetype before = BrowserUrls().size();
        m_desktop->Key("F1");
        if (!Step("browser started", [&] { return BrowserUrls().size() > before; }))
            return {};
        const QUrl url(BrowserUrls().constLast());
        QFile page(url.toLocalFile());
        EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        EXPECT_TRUE(url.fragment().startsWith("context-")) << url.toString().toStdString();
        EXPECT_TRUE(page.readAll().contains("id=\"" + url.fragment().toUtf8() + '"'))
            << "no section " << url.fragment().toStdString();
        return url;
    }

    void Keys(const QList<const char*>& keys)
    {
        for (const char* key : keys)
            m_desktop->Key(key);
    }

    bool MenuOpened()
    {
        return Step("menu", [&] { return !m_desktop->OpenMenus().isEmpty(); });
    }
};

INSTANTIATE_UNDER_EVERY_WINDOW_MANAGER(EveryWindowManager);

// The browser is handed the section's address whole: in the main window, in the property sheet and in a dialog.
TEST_P(EveryWindowManager, F1OpensTheHelpAtItsSection)
{
    // Known fault: under xfwm4 a sheet opened by the pointer is shown active, yet the keys do not reach it.
    if (GetParam() == QLatin1String(CXDesktop::kXfwm4))
        GTEST_SKIP() << "xfwm4 leaves the keys outside a sheet opened by the pointer";
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(HelpFromF1().fragment(), QStringLiteral("context-%1").arg(kMainWindowHelp));

    const std::optional<XClientWindow> kit = EnterLearnMode();
    ASSERT_TRUE(kit);
    const std::optional<XClientWindow> sheet = PropertySheetOfAKitButton(*kit);
    ASSERT_TRUE(sheet);
    m_desktop->Click(sheet->TitleBar());
    ASSERT_TRUE(Step("sheet active", [&] { return m_desktop->ActiveWindow() == sheet->id; }));
    EXPECT_FALSE(HelpFromF1().fragment().isEmpty());
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Properties"));

    m_desktop->Activate(MainWindow()->id);
    ASSERT_TRUE(WaitForMainWindow());
    const std::optional<XClientWindow> options = OpenFromMenu("s", "p", "Program Options");
    ASSERT_TRUE(options);
    ASSERT_TRUE(Step("options active", [&] { return m_desktop->ActiveWindow() == options->id; }));
    EXPECT_EQ(HelpFromF1().fragment(), QStringLiteral("context-%1").arg(kProgramOptionsHelp));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Program Options"));
    ASSERT_TRUE(ExitProgram());
}

// The window manager offers to minimise the main window, not to maximise it (its size is the program's), and
// minimises and restores it when asked as a task bar asks; Alt+L is at hand afterwards.
TEST_P(EveryWindowManager, MainWindowMinimisedAndRestored)
{
    ASSERT_TRUE(StartProgram());
    const unsigned long main = MainWindow()->id;
    const QStringList actions = m_desktop->AllowedActions(main);
    EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MINIMIZE")) << actions.join(' ').toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.join(' ').toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions.join(' ').toStdString();
    ASSERT_TRUE(EnterLearnMode());
    m_desktop->Iconify(main);
    ASSERT_TRUE(Step("minimised", [&] { return m_desktop->FindAny(kMainTitle)->iconic; }));
    m_desktop->Activate(main);
    ASSERT_TRUE(WaitForMainWindow());
    m_desktop->Key("l", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    ASSERT_TRUE(ExitProgram());
}

// A changed window size restarts the program in place: the same process (so the same terminal) shows the new
// main window, at the new size.
TEST_P(EveryWindowManager, RestartAfterAWindowSizeKeepsTheProcess)
{
    ASSERT_TRUE(StartProgram());
    const XClientWindow before = *MainWindow();
    EXPECT_EQ(before.pid, m_program->ProcessId());
    ASSERT_TRUE(EnterLearnMode());
    ASSERT_TRUE(OpenFromMenu("s", "p", "Program Options"));
    m_desktop->Key("Down"); // the size list has the keyboard: "Medium"
    m_desktop->Key("Return");
    ASSERT_TRUE(Step("restart message", [&] {
        const std::optional<XClientWindow> box = m_desktop->Find("Program Options");
        return box && box->frame.height() < 200 && m_desktop->ActiveWindow() == box->id;
    }));
    m_desktop->Key("Return");
    std::optional<XClientWindow> after;
    // The new connection to the X server may be given the window ids of the old one: the size tells them apart.
    ASSERT_TRUE(Step("main window again", [&] {
        after = MainWindow();
        return after && after->client.size() != before.client.size() && after->viewable;
    }));
    EXPECT_EQ(after->pid, m_program->ProcessId()) << "the restart runs in a process of its own";
    EXPECT_TRUE(m_program->IsRunning());
    EXPECT_GT(after->client.width(), before.client.width());
    ASSERT_TRUE(WaitForMainWindow());
    ASSERT_TRUE(ExitProgram());
}

// At every window size ("Small" to "Maximize") the main window and the kit open on the work area (clear of a
// task bar), side by side, neither over the other.
TEST_P(EveryWindowManager, EveryWindowSizeLaysOutWindowAndKitOnTheWorkArea)
{
    constexpr int kWindowSizes = 5;
    const QRect work = m_desktop->WorkArea();
    int smaller = 0;
    for (int size = 0; size < kWindowSizes; ++size) {
        SCOPED_TRACE(QStringLiteral("window size %1").arg(size).toStdString());
        QSettings(m_dir.filePath("registry.ini"), QSettings::IniFormat)
            .setValue("FontScale", QStringLiteral("dword:%1").arg(size, 8, 10, QLatin1Char('0')));
        ASSERT_TRUE(StartProgram());
        const std::optional<XClientWindow> kit = EnterLearnMode();
        ASSERT_TRUE(kit);
        const XClientWindow main = *MainWindow();
        for (const XClientWindow& window : {main, *kit})
            EXPECT_TRUE(work.contains(window.frame)) << window.title.toStdString() << " leaves the work area";
        ExpectPlacedClear(*kit, {main});
        EXPECT_GT(main.client.width(), std::exchange(smaller, main.client.width())) << "each size larger";
        ASSERT_TRUE(ExitProgram());
    }
}

// A remote made with the keyboard alone: a device of stock buttons from the tab's menu (the Menu key), a
// button's properties from its menu (Shift+F10), a Pronto code typed into it and saved. A menu opened by keys
// takes Return at once, a window opened by keys takes the keys, push buttons take Return, and the kit never
// takes the keys from the main window. Then the button, clicked, sends the code.
TEST_P(EveryWindowManager, KeyboardAloneGivesAButtonASignal)
{
    CFakeItach gateway;
    ASSERT_TRUE(gateway.IsListening());
    {
        QSettings settings(m_dir.filePath("registry.ini"), QSettings::IniFormat);
        settings.setValue("Dongles/0/Type", "dword:0000000d");
        settings.setValue("Dongles/0/Port", gateway.Address());
    }
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(Step("gateway opened", [&] { return !gateway.LinesStartingWith("getdevices").isEmpty(); }));
    ASSERT_TRUE(EnterLearnMode());

    m_desktop->Key("Tab"); // past the empty panel to the tab strip
    m_desktop->Key("Menu");
    ASSERT_TRUE(MenuOpened());
    Keys({"Right", "Down", "Return"}); // Insert New > TV
    ASSERT_TRUE(Step("menu closed", [&] { return m_desktop->OpenMenus().isEmpty(); }));
    m_desktop->Key("Tab"); // the panel's first button
    m_desktop->Key("F10", {"Shift_L"});
    ASSERT_TRUE(MenuOpened());
    // "Button Properties...", the first item; the sheet comes up with the keys in its first field, Appearance's
    // "Set", and has them again when the editor of a page ends.
    const std::optional<XClientWindow> sheet = KeyOpens("Return", "Button Properties");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(KeyOpens("Return", "Button Appearance"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Button Appearance"));
    ASSERT_TRUE(Step("sheet active", [&] { return m_desktop->ActiveWindow() == sheet->id; }));
    Keys({"Tab", "Down", "Tab"}); // the action list: "Send Command", and its "Set"
    ASSERT_TRUE(KeyOpens("Return", "Set Command"));
    for (int i = 0; i < 3; ++i) // back from the description past Cancel and Save to "Scope"
        m_desktop->Key("Tab", {"Shift_L"});
    ASSERT_TRUE(KeyOpens("Return", "IR Scope"));
    Keys({"Tab", "Tab"}); // past the sliders to "Manual Edit"
    ASSERT_TRUE(KeyOpens("Return", "Manual Signal Entry"));
    m_desktop->Type(kProntoCode);
    m_desktop->Key("Tab");
    m_desktop->Key("Tab", {"Shift_L"}); // Tab leaves the text and comes back, typing nothing
    m_desktop->Key("Return");
    ASSERT_TRUE(WaitForWindowGone("Manual Signal Entry"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("IR Scope"));
    m_desktop->Key("Tab"); // from "Scope" to "Save"
    m_desktop->Key("Return");
    ASSERT_TRUE(WaitForWindowGone("Set Command"));
    ASSERT_TRUE(Step("sheet active", [&] { return m_desktop->ActiveWindow() == sheet->id; }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Button Properties"));
    ASSERT_TRUE(WaitForMainWindow());
    m_desktop->Key("l", {"Alt_L"});
    ASSERT_TRUE(WaitForWindowGone(kKitTitle));
    m_desktop->Click(OnMain(kPowerButton));
    QList<QByteArray> sent;
    ASSERT_TRUE(Step("gateway got sendir", [&] { return !(sent = gateway.LinesStartingWith("sendir,")).isEmpty(); }));
    EXPECT_TRUE(sent.first().endsWith(kSentPairs)) << sent.first().toStdString();
    ASSERT_TRUE(ExitProgram());
}

} // namespace
