// The keystroke engine against a real X server: windows found by program and title, keys typed through
// XTest and received by a small X client.
#include "KeysOnXTestUtil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <map>

namespace
{

// Both clients are the same program, so the title alone decides between them. "client ONE" has to
// match "Key Client One" whatever the letter case.
TEST_F(KeysOnX, TheWindowWithTheTitleReceivesEachPressAndReleaseInOrder)
{
    const QString other = StartClient("other", "Key Client Two");
    const QString wanted = StartClient("wanted", "Key Client One");

    // Alt+Shift+A, then Ctrl+F5.
    const KEY_ACTION request = Request({0x0541, 0x0274}, "client ONE");
    ASSERT_EQ(engine->QueueKeyAction(&request, false), 0);
    // Ten lines are due: 0x0541 is A with Alt (0x100) and Shift (0x400), three keys down and up;
    // 0x0274 is F5 with Ctrl (0x200), two keys down and up.
    ASSERT_TRUE(PumpUntil([&] { return KeyLines(wanted).size() >= 10; }, std::chrono::seconds(30)))
        << Lines(wanted).join('\n').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return engine->IsIdle(); }));
    EXPECT_EQ(KeyLines(wanted), QStringList({"down Alt_L", "down Shift_L", "down a", "up a", "up Alt_L", "up Shift_L",
                                             "down Control_L", "down F5", "up F5", "up Control_L"}));
    // This is checked once the engine is idle, so no key still on its way could be missed.
    EXPECT_TRUE(KeyLines(other).isEmpty());
}

TEST_F(KeysOnX, AnAbsentProgramIsStartedWithItsArgumentsAndFolderThenTypedInto)
{
    const QString out = Output("started");
    KEY_ACTION request = Request({0x42, 0x0431}, "started client");
    // The first argument is the file the client writes its lines to, and the quotes keep each
    // title or phrase one argument.
    request.m_strArguments = QString("%1 \"Started Client\" \"two words\"").arg(out);
    request.m_strDirectory = dir.path();
    ASSERT_EQ(engine->QueueKeyAction(&request, false), 0);
    ASSERT_TRUE(PumpUntil([&] { return KeyLines(out).size() >= 6; }, std::chrono::seconds(30)))
        << Lines(out).join('\n').toStdString();
    const QStringList lines = Lines(out);
    // The client reports its real folder, so the temporary path is resolved through any links
    // before comparing.
    EXPECT_TRUE(lines.contains("cwd " + QFileInfo(dir.path()).canonicalFilePath())) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("args Started Client|two words")) << lines.join('\n').toStdString();
    EXPECT_EQ(KeyLines(out), QStringList({"down b", "up b", "down Shift_L", "down 1", "up 1", "up Shift_L"}));
}

} // namespace

namespace
{

// A window manager lists its client windows on the root, bottom first; the windows are taken as listed.
TEST_F(KeysOnX, AWindowManagersClientListNamesTheWindowsFrontFirst)
{
    StartClient("lower", "Lower Client");
    StartClient("upper", "Upper Client");
    CX11Windows windows;
    std::map<QString, X11TopWindow> byTitle;
    for (const X11TopWindow& window : windows.TopWindows())
        byTitle[window.title] = window;
    // The lookups below would insert an empty window for a missing title, so both must be present
    // first.
    ASSERT_EQ(byTitle.size(), 2u);
    const X11TopWindow lower = byTitle["Lower Client"];
    const X11TopWindow upper = byTitle["Upper Client"];
    EXPECT_TRUE(IsSameProgram(ExecutableOfProcess(lower.pid), kClient));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    // Xlib takes format 32 data as an array of unsigned long, also where a long has 64 bits.
    const unsigned long stacking[] = {lower.id, upper.id};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(stacking), 2);
    // The property must have reached the server before TopWindows reads the root window.
    XSync(display, False);
    std::vector<quint32> listed;
    for (const X11TopWindow& window : windows.TopWindows())
        listed.push_back(window.id);
    XCloseDisplay(display);
    // The property lists lower and then upper; the result is reversed, with the front window
    // first.
    EXPECT_EQ(listed, (std::vector<quint32>{upper.id, lower.id}));
}

} // namespace
