// The keystroke engine against a real X server: windows found by program and title, keys typed through
// XTest and received by a small X client.
#include "KeysOnXTestUtil.h"

namespace
{

TEST_F(KeysOnX, TheWindowWithTheTitleReceivesEachPressAndReleaseInOrder)
{
    const QString other = StartClient("other", "Key Client Two");
    const QString wanted = StartClient("wanted", "Key Client One");

    // Alt+Shift+A, then Ctrl+F5.
    const KEY_ACTION request = Request({0x0541, 0x0274}, "client ONE");
    ASSERT_EQ(engine->QueueKeyAction(&request, false), 0);
    ASSERT_TRUE(PumpUntil([&] { return KeyLines(wanted).size() >= 10; }, std::chrono::seconds(30)))
        << Lines(wanted).join('\n').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return engine->IsIdle(); }));
    EXPECT_EQ(KeyLines(wanted), QStringList({"down Alt_L", "down Shift_L", "down a", "up a", "up Alt_L", "up Shift_L",
                                             "down Control_L", "down F5", "up F5", "up Control_L"}));
    EXPECT_TRUE(KeyLines(other).isEmpty());
}

TEST_F(KeysOnX, AnAbsentProgramIsStartedWithItsArgumentsAndFolderThenTypedInto)
{
    const QString out = Output("started");
    KEY_ACTION request = Request({0x42, 0x0431}, "started client");
    request.m_strArguments = QString("%1 \"Started Client\" \"two words\"").arg(out);
    request.m_strDirectory = dir.path();
    ASSERT_EQ(engine->QueueKeyAction(&request, false), 0);
    ASSERT_TRUE(PumpUntil([&] { return KeyLines(out).size() >= 6; }, std::chrono::seconds(30)))
        << Lines(out).join('\n').toStdString();
    const QStringList lines = Lines(out);
    EXPECT_TRUE(lines.contains("cwd " + QFileInfo(dir.path()).canonicalFilePath())) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("args Started Client|two words")) << lines.join('\n').toStdString();
    EXPECT_EQ(KeyLines(out), QStringList({"down b", "up b", "down Shift_L", "down 1", "up 1", "up Shift_L"}));
}

} // namespace
