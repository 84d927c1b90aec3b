/*
 * Drives the program on an X server of the test's own with keys, clicks and drags, and judges it
 * by the windows found there. SetUp builds the desktop and the session bus, StartProgram runs the
 * program in them, and the other helpers need that run. Waiting for windows goes through Step,
 * which reports a failure but does not stop the test, so callers have to check the returned bool
 * or optional before going on.
 */
#include "DesktopScenario.h"


#include <QDir>
#include <algorithm>
#include <iostream>
#include <string>

namespace
{

// Names the screenshot files. It works only while a test is running, as current_test_info is null
// otherwise.
QString TestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a slash before its parameter.
    QString name = QString::fromLatin1(info->test_suite_name()) + '.' + QString::fromLatin1(info->name());
    // A slash would be taken for a folder in the path: "DialogTitles.IconAndWholeTitle/openbox"
    // becomes "DialogTitles.IconAndWholeTitle-openbox".
    return name.replace('/', '-');
}

QString Describe(const XClientWindow& window)
{
    const QRect& r = window.frame;
    return QStringLiteral("\"%1\" at %2,%3 %4x%5").arg(window.title).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

void DesktopScenario::SetUp()
{
    // A fatal failure here skips the test's body but not TearDown, which is why TearDown checks
    // m_program for null.
    ASSERT_TRUE(m_dir.isValid());
    m_desktop = std::make_unique<CXDesktop>(WindowManagerName(), ScreenSize());
    ASSERT_TRUE(m_desktop->Error().isEmpty()) << m_desktop->Error().toStdString();
    m_bus = std::make_unique<CPrivateSessionBus>(m_dir.filePath("bus"));
    ASSERT_FALSE(m_bus->Address().isEmpty()) << "no session bus of the test's own";
}

void DesktopScenario::TearDown()
{
    // A run the test left open ends as at the session's end, and in order: a sanitizer's report fails it.
    if (m_program && m_program->IsRunning()) {
        m_program->Terminate();
        EXPECT_EQ(m_program->WaitForEnd(CXDesktop::kWaitMs), 0) << "the program's end at the session's end";
    }
    // Comes after the program's end, so that what it wrote while ending is shown too.
    if (HasFailure() && m_program)
        std::cerr << "program's stderr:\n" << m_program->ErrorOutput().toStdString() << std::endl;
    // The program goes first; the bus and the desktop it uses are members and are destroyed later.
    m_program.reset();
}

bool DesktopScenario::StartProgram()
{
    // The old run has to be gone before the new one is made, as both use the same folder, display
    // and bus. Assigning alone would build the new one first.
    m_program.reset();
    m_program = std::make_unique<CProgramRun>(m_desktop->DisplayName(), m_dir.path(), m_bus->Address());
    for (auto it = m_programVariables.cbegin(); it != m_programVariables.cend(); ++it)
        m_program->SetVariable(it.key(), it.value());
    if (!m_program->Start()) {
        ADD_FAILURE() << "the program did not start: " << QVN4_PROGRAM;
        return false;
    }
    if (WaitForMainWindow())
        return true;
    // Step has already reported the missing window; this adds whether the program still runs or
    // ended early, and with which status.
    ADD_FAILURE() << (m_program->IsRunning() ? std::string("the program runs without a main window")
                                             : "the program ended with " + std::to_string(m_program->WaitForEnd(0)));
    return false;
}

bool DesktopScenario::ExitProgram()
{
    const std::optional<XClientWindow> main = MainWindow();
    if (!main) {
        ADD_FAILURE() << "no main window to close";
        return false;
    }
    m_desktop->Close(main->id);
    // m_program is kept after the end, so TearDown can still print its stderr if the test failed.
    const int status = m_program->WaitForEnd(CXDesktop::kWaitMs);
    EXPECT_EQ(status, 0) << "the program's end after its window was closed";
    return status == 0;
}

bool DesktopScenario::Step(const QString& name, const std::function<bool()>& condition)
{
    // Counts steps that come true as well, and runs on over a restart, so the number in a message
    // or file name tells how far the test got.
    ++m_step;
    if (m_desktop->WaitFor(condition))
        return true;
    const QString folder = QStringLiteral(QVN4_DESKTOP_OUTPUT);
    QDir().mkpath(folder);
    // The first step of a start gives, for example, "DialogTitles.IconAndWholeTitle-openbox-1-main
    // window.png".
    const QString shot = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(TestName()).arg(m_step).arg(name));
    const bool saved = m_desktop->SaveScreenshot(shot);
    QString windows;
    // Windows that are not viewable are listed too, which tells a window that exists but does not
    // show from one that was never made.
    for (const XClientWindow& client : m_desktop->Clients())
        windows += "\n  " + Describe(client) + (client.viewable ? "" : " (not viewable)");
    ADD_FAILURE() << "step " << m_step << " \"" << name.toStdString() << "\" did not come true; "
                  << (saved ? "screenshot " + shot.toStdString() : std::string("no screenshot"))
                  << "\nwindows:" << windows.toStdString();
    return false;
}

std::optional<XClientWindow> DesktopScenario::WaitForWindow(const QString& titlePart)
{
    std::optional<XClientWindow> found;
    // Each try overwrites found, so the caller gets the window as the last look saw it, or
    // nothing.
    Step("window " + titlePart, [&] { return (found = m_desktop->Find(titlePart)).has_value(); });
    return found;
}

bool DesktopScenario::WaitForWindowGone(const QString& titlePart)
{
    return Step("no window " + titlePart, [&] { return !m_desktop->Find(titlePart); });
}

// Looks once, without waiting. The result is a snapshot: its frame is out of date as soon as the
// window moves.
std::optional<XClientWindow> DesktopScenario::MainWindow() const
{
    for (const XClientWindow& client : m_desktop->Clients()) {
        if (client.title == QLatin1String(kMainTitle) && !client.dialog)
            return client;
    }
    return std::nullopt;
}

std::optional<XClientWindow> DesktopScenario::WaitForMainWindow()
{
    std::optional<XClientWindow> found;
    Step("main window", [&] { return (found = MainWindow()) && found->viewable; });
    if (!found)
        return found;
    // Keys go where the manager puts the focus; a user clicks a window that does not have it.
    if (m_desktop->ActiveWindow() != found->id)
        m_desktop->Activate(found->id);
    // Activating is only a request to the window manager, so the focus has to be waited for before
    // keys are sent.
    Step("main window active", [&] { return m_desktop->ActiveWindow() == found->id; });
    return found;
}

std::optional<XClientWindow> DesktopScenario::EnterLearnMode()
{
    m_desktop->Key("l", {"Alt_L"});
    if (!WaitForWindow(kKitTitle))
        return std::nullopt;
    // The program places the kit before it is mapped: it stands clear of the panel from the start.
    std::optional<XClientWindow> kit;
    Step("kit beside the window", [&] {
        // Both windows are read anew at each try, so the kit handed back has the position that
        // passed the check.
        kit = m_desktop->Find(kKitTitle);
        const std::optional<XClientWindow> main = MainWindow();
        return kit && main && !kit->frame.intersects(main->client);
    });
    return kit;
}

void DesktopScenario::ExpectPlacedClear(const XClientWindow& dialog, const QList<XClientWindow>& others) const
{
    EXPECT_TRUE(m_desktop->Screen().contains(dialog.frame)) << Describe(dialog).toStdString() << " leaves the screen";
    // A window placed before the window manager framed it is placed by an estimate of its frame: its border
    // may come to lie a few pixels over its neighbour's, never more.
    constexpr int kBorderSlack = 4;
    for (const XClientWindow& other : others) {
        const QRect overlap = dialog.frame.intersected(other.frame);
        // The narrower side of the overlap counts: 4 by 300 pixels passes as touching borders, 5
        // by 300 fails.
        EXPECT_TRUE(overlap.isEmpty() || std::min(overlap.width(), overlap.height()) <= kBorderSlack)
            << Describe(dialog).toStdString() << " covers " << Describe(other).toStdString();
    }
}

QPoint DesktopScenario::KitButton(const XClientWindow& kit)
{
    // In dialog units: the kit's client area and the plain button's middle.
    constexpr QSize kKitUnits(143, 133);
    constexpr QPoint kButtonUnits(34, 18);
    const QSize client = kit.client.size();
    // Scales from dialog units to pixels: a client area of 286 by 266 puts the middle at 286 * 34
    // / 143 = 68 and 266 * 18 / 133 = 36. Multiplying first matters, as 34 / 143 alone is 0 in
    // whole numbers.
    return kit.client.topLeft() + QPoint(client.width() * kButtonUnits.x() / kKitUnits.width(),
                                         client.height() * kButtonUnits.y() / kKitUnits.height());
}

bool DesktopScenario::DropKitButton(const XClientWindow& kit, QPoint spot)
{
    m_desktop->Drag(KitButton(kit), OnMain(spot));
    // The ghost that follows the pointer counts among the open menus. Going on before it is gone
    // would let the next wait for a menu take it for one.
    return Step("kit ghost gone", [&] { return m_desktop->OpenMenus().isEmpty(); });
}

std::optional<XClientWindow> DesktopScenario::OpenFromMenu(const char* menu, const char* item, const QString& title)
{
    m_desktop->Key(menu, {"Alt_L"});
    // Without an open menu the item's key would go to the main window instead.
    if (!Step("menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
        return std::nullopt;
    m_desktop->Key(item);
    return WaitForWindow(title);
}

std::optional<XClientWindow> DesktopScenario::KeyOpens(const char* key, const QString& title)
{
    m_desktop->Key(key);
    std::optional<XClientWindow> window = WaitForWindow(title);
    // Keys sent after this go to the active window, so one that shows but has no focus counts as a
    // failure.
    if (window && !Step(title + " active", [&] { return m_desktop->ActiveWindow() == window->id; }))
        return std::nullopt;
    return window;
}

bool DesktopScenario::ChooseMenuItem(QPoint rightClickAt, QPoint item)
{
    m_desktop->Click(rightClickAt, 3);
    QList<QRect> menus;
    if (!Step("menu", [&] { return !(menus = m_desktop->OpenMenus()).isEmpty(); }))
        return false;
    // The item's offset counts from the menu's corner, not the screen's: a menu at 300,200 and an
    // item at 30,10 give a click at 330,210. What the click brings up is left for the caller to
    // wait for.
    m_desktop->Click(menus.constLast().topLeft() + item);
    return true;
}

std::optional<XClientWindow> DesktopScenario::PropertySheetOfAKitButton(const XClientWindow& kit)
{
    // The right-click has to hit the new button, so it uses kDropSpot, the same spot DropKitButton
    // drops at by default.
    if (!DropKitButton(kit) || !ChooseMenuItem(OnMain(kDropSpot), kFirstMenuItem))
        return std::nullopt;
    return WaitForWindow("Properties");
}

bool DesktopScenario::LearnModeFromFileMenu()
{
    m_desktop->Key("f", {"Alt_L"});
    if (!Step("File menu", [&] { return !m_desktop->OpenMenus().isEmpty(); }))
        return false;
    // From the bottom: Exit, Close, Learn Mode (separators are passed over).
    for (int i = 0; i < 3; ++i)
        m_desktop->Key("Up");
    m_desktop->Key("Return");
    return true;
}
