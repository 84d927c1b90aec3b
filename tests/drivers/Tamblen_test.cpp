// The key-recording library on an X server of the test's own: keys typed into the target window are handed
// on as Windows key messages, keys typed elsewhere or after the end are not; through the keystroke engine
// they reach the dialog as UM_KEY_RECORDED, followed by UM_KEY_RECORDING_DONE.
#include "KeysOnXTestUtil.h"

#include "platform/DynamicLibrary.h"
#include "platform/KeySyms.h"

#include <X11/keysym.h>
#include <mutex>

namespace
{

struct Posted {
    unsigned virtualKey;
    unsigned long keyData;
    bool operator==(const Posted&) const = default;
};

std::mutex g_postedLock;
std::vector<Posted> g_posted;

void Collect(void*, unsigned int virtualKey, long keyData)
{
    std::lock_guard lock(g_postedLock);
    g_posted.push_back({virtualKey, (unsigned long)keyData});
}

std::vector<Posted> PostedKeys()
{
    std::lock_guard lock(g_postedLock);
    return g_posted;
}

// Shift+A as Windows reports it: Shift down, A down, A up, Shift up (repeat count 1, scan codes, and the
// previous-state and transition bits on the releases).
const std::vector<Posted> kShiftA = {{0x10, 0x002A0001}, {0x41, 0x001E0001}, {0x41, 0xC01E0001}, {0x10, 0xC02A0001}};

class KeyRecorder : public KeysOnX
{
protected:
    void SetUp() override
    {
        KeysOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            std::lock_guard lock(g_postedLock);
            g_posted.clear();
        }
        ASSERT_TRUE(library.Load(QStringLiteral(QVN4_TAMBLEN))) << library.ErrorString().toStdString();
        record = library.Entry<RecordKeyEventsFn>("RecordKeyEvents");
        stop = library.Entry<StopRecordKeyEventsFn>("StopRecordKeyEvents");
        ASSERT_TRUE(record && stop);
    }
    void TearDown() override
    {
        if (stop)
            stop();
        x11.reset(); // before its server goes
        KeysOnX::TearDown();
    }
    quint32 WindowTitled(const QString& title)
    {
        for (const X11TopWindow& window : x11->TopWindows())
            if (window.title == title)
                return window.id;
        return 0;
    }
    bool Focus(quint32 window)
    {
        x11->Activate(window);
        return PumpUntil([&] { return x11->HasFocus(window); });
    }
    void Type(std::initializer_list<std::pair<unsigned long, bool>> keys)
    {
        for (const auto& [keysym, down] : keys)
            ASSERT_TRUE(x11->SendKeysym(keysym, down));
    }
    void TypeShiftA() { Type({{XK_Shift_L, true}, {XK_a, true}, {XK_a, false}, {XK_Shift_L, false}}); }

    CDynamicLibrary library;
    RecordKeyEventsFn record = nullptr;
    StopRecordKeyEventsFn stop = nullptr;
    std::unique_ptr<CX11Windows> x11 = std::make_unique<CX11Windows>();
};

TEST_F(KeyRecorder, HandsOnOnlyTheKeysTypedIntoTheTargetWhileRecording)
{
    StartClient("target", "Recorded");
    StartClient("elsewhere", "Elsewhere");
    const quint32 target = WindowTitled("Recorded");
    const quint32 elsewhere = WindowTitled("Elsewhere");
    ASSERT_TRUE(target && elsewhere);
    ASSERT_TRUE(Focus(target));

    ASSERT_EQ(record(target, nullptr, nullptr, &Collect), 1);
    TypeShiftA();
    // Alt+F4: the keys typed while Alt is down carry the Alt bit (29); F4's scan code is 0x3E.
    Type({{XK_Alt_L, true}, {XK_F4, true}, {XK_F4, false}, {XK_Alt_L, false}});
    std::vector<Posted> expected = kShiftA;
    expected.insert(expected.end(), {{0x12, 0x20380001}, {0x73, 0x203E0001}, {0x73, 0xE03E0001}, {0x12, 0xC0380001}});
    ASSERT_TRUE(PumpUntil([&] { return PostedKeys().size() >= expected.size(); })) << PostedKeys().size();
    ASSERT_TRUE(Focus(elsewhere));
    Type({{XK_b, true}, {XK_b, false}});
    stop(); // every key recorded before has been handed on by now
    ASSERT_TRUE(Focus(target));
    Type({{XK_c, true}, {XK_c, false}});
    EXPECT_EQ(PostedKeys(), expected);
}

TEST_F(KeyRecorder, UnloadingTheLibraryEndsARecordingStillRunning)
{
    StartClient("target", "Recorded");
    const quint32 target = WindowTitled("Recorded");
    ASSERT_TRUE(target);
    ASSERT_EQ(record(target, nullptr, nullptr, &Collect), 1);
    stop = nullptr;
    library.Unload(); // the recording's thread must not outlive the library's code
    ASSERT_FALSE(library.IsLoaded());
    ASSERT_TRUE(Focus(target));
    TypeShiftA();
    EXPECT_TRUE(PostedKeys().empty());
}

// The engine's recording with the library: a wrapper around its entry tells the test when the server
// records, so the keys are typed only then.
std::atomic<RecordKeyEventsFn> g_realRecord = nullptr;
std::atomic_bool g_recording = false;

int RecordAndTell(unsigned long window, void* module, void* notify, KeyRecordedFn post)
{
    const int result = g_realRecord.load()(window, module, notify, post);
    g_recording = result == 1;
    return result;
}

TEST_F(KeyRecorder, TheEnginePostsTheRecordedKeysThenTheEnd)
{
    StartClient("target", "Recorded by the engine");
    engine->Init(&library);
    ASSERT_TRUE(engine->HasKeyRecorder());
    g_realRecord = record;
    g_recording = false;
    engine->SetKeyRecorder(&RecordAndTell, stop, &library);

    CMessageRecorder dialog;
    KEY_ACTION request = Request({}, "by the ENGINE");
    request.m_nMode = KEYMODE_RECORD;
    request.m_hNotifyWnd = &dialog;
    ASSERT_EQ(engine->QueueKeyAction(&request, false), 0);
    ASSERT_TRUE(PumpUntil([] { return g_recording.load(); }));
    TypeShiftA();
    ASSERT_TRUE(PumpUntil([&] { return dialog.Count(UM_KEY_RECORDED) >= 4; }));
    engine->WakeWorker();
    ASSERT_TRUE(PumpUntil([&] { return dialog.Count(UM_KEY_RECORDING_DONE) == 1; }));
    std::vector<CMessageRecorder::Entry> expected;
    for (const Posted& key : kShiftA)
        expected.push_back({UM_KEY_RECORDED, key.virtualKey, LPARAM(key.keyData)});
    expected.push_back({UM_KEY_RECORDING_DONE, 0, 0});
    EXPECT_EQ(dialog.received, expected);
}

} // namespace
