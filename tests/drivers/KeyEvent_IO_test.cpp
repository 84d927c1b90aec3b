/*
 * Runs the keystroke engine on a fake desktop, so that window choice, focus, program start and key
 * order can be checked without a display. A test sets up the desktop's windows, starts the engine
 * and queues a request; the engine's worker carries it out while the test pumps the event loop,
 * and the desktop's log of keys, starts and searches is then compared. Recording tests put a
 * static recorder in place of the library and count the messages a dialog object receives. Window
 * matching and the key code tables are checked by direct calls, with no engine.
 */
#include "DriverTestUtil.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeyDesktop.h"

#include "drivers/KeyEvent_IO.h"
#include "platform/KeySyms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using Key = CFakeKeyDesktop::Key;
// Windows virtual-key codes, the same numbers the engine passes to the desktop for modifiers.
constexpr unsigned kShift = 0x10, kCtrl = 0x11, kAlt = 0x12;

// Runs the event loop until the engine has carried out everything queued.
bool WaitIdle(CKeyEvent_IO& engine)
{
    // The time limit is real time, although the engine sleeps on the fake clock. False means the
    // engine was still busy after 30 seconds, so callers assert the result.
    return PumpUntil([&] { return engine.IsIdle(); }, std::chrono::seconds(30));
}

KeyWindow Window(quint64 id, const QString& exe, const QString& title)
{
    // The id also fills the second field, as a signed number, so a test names one number per
    // window.
    return {id, qint64(id), exe, title};
}

// An engine on the fake desktop and a clock that moves only when the engine sleeps.
class KeyEngine : public ::testing::Test
{
protected:
    KeyEngine()
    {
        // The engine takes ownership of the desktop. The raw pointer is fetched before the move
        // and stays good only as long as the engine lives.
        auto fake = std::make_unique<CFakeKeyDesktop>();
        desktop = fake.get();
        engine = std::make_unique<CKeyEvent_IO>(std::move(fake), clock);
    }
    KEY_ACTION PlayRequest(QList<quint32> keys)
    {
        // The program and the executable are the same path here, the one the tests give window 7,
        // so the request finds that window unless a test changes it.
        KEY_ACTION request;
        request.m_strProgram = "/usr/bin/editor";
        request.m_strExePath = "/usr/bin/editor";
        request.m_adwKeys = std::move(keys);
        return request;
    }

    // Declared before the engine, so it is built first and destroyed after it.
    CFakeClock clock;
    CFakeKeyDesktop* desktop = nullptr;
    std::unique_ptr<CKeyEvent_IO> engine;
};

TEST(KeyWindowMatch, PicksTheProgramsWindowByTitleOrChildTitle)
{
    // Real files are needed, since a link can be followed to its program only on disk.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("player");
    const QString link = dir.filePath("player-link");
    QFile(program).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(program, link));

    const std::vector<KeyWindow> windows = {
        Window(1, "/usr/bin/other", "Movie Player"),       Window(2, program, "Settings"),
        Window(3, program, "Main - MOVIE player"),         Window(4, program + " (deleted)", "Replaced on disk"),
        Window(5, "", "Movie Player of no known program"), Window(6, program, "Holder of a child"),
    };
    // Only windows 2 and 6 have children; the lookup answers an empty list for the others. Window
    // 6 can therefore be found by "deep inside" although its own title lacks those words.
    const std::map<quint64, QStringList> children = {{2, {"toolbar"}}, {6, {"Deep Inside"}}};
    const auto childTitles = [&](quint64 id) {
        const auto it = children.find(id);
        return it == children.end() ? QStringList() : it->second;
    };
    struct Case {
        QString exe;
        QString title;
        int expected;
    };
    // The expected number is the position in the list, not the window's id: "movie PLAYER" gives
    // 2, which is window 3. Position 0 has a fitting title too but belongs to another program, and
    // -1 means no match.
    const Case cases[] = {
        {program, "", 1},             // any window of the program: the first
        {program, "movie PLAYER", 2}, // title contained, letter case ignored
        {program, "deep inside", 5},  // only a visible child window shows it: its top-level window
        {program, "Replaced", 3},     // a program replaced on disk is still the program
        {link, "movie player", 2},    // a link to the program
        {"/usr/bin/other", "movie", 0},
        {program, "nowhere", -1},
        {dir.filePath("PLAYER"), "", -1}, // file names keep their letter case here
        {"", "Movie Player", -1},         // a window of no known program never matches
        {"/usr/bin/absent", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindKeyTarget(windows, c.exe, c.title, childTitles), c.expected)
            << c.exe.toStdString() << " / " << c.title.toStdString();
}

TEST_F(KeyEngine, PlaysEachWordWithItsModifiersAroundTheHeldKey)
{
    struct Case {
        quint32 word;
        std::vector<Key> expected;
    };
    // The low byte is the key, and the bits above it are Alt 0x100, Ctrl 0x200 and Shift 0x400. So
    // 0x0541 is Alt+Shift+A: modifiers go down in the order Alt, Ctrl, Shift, the key is pressed
    // and released, and the modifiers come up in that same order, not reversed. The upper 16 bits
    // are the scan code, with 0x100 marking an extended key, so 0x014B0025 plays key 0x25 with
    // scan code 0x14B.
    const Case cases[] = {
        {0x0541,
         {{kAlt, 0, true}, {kShift, 0, true}, {0x41, 0, true}, {0x41, 0, false}, {kAlt, 0, false}, {kShift, 0, false}}},
        {0x0774,
         {{kAlt, 0, true},
          {kCtrl, 0, true},
          {kShift, 0, true},
          {0x74, 0, true},
          {0x74, 0, false},
          {kAlt, 0, false},
          {kCtrl, 0, false},
          {kShift, 0, false}}},
        // The recorded flags carry the scan code and the extended-key bit along.
        {0x014B0025, {{0x25, 0x14B, true}, {0x25, 0x14B, false}}},
        {0x001E0041, {{0x41, 0x1E, true}, {0x41, 0x1E, false}}},
    };
    desktop->windows = {Window(7, "/usr/bin/editor", "Editor")};
    engine->Start();
    // The desktop's key log grows over all the cases, so each case compares only what was added
    // after this position.
    size_t before = 0;
    for (const Case& c : cases) {
        const KEY_ACTION request = PlayRequest({c.word});
        EXPECT_EQ(engine->QueueKeyAction(&request, false), 0);
        ASSERT_TRUE(WaitIdle(*engine));
        const std::vector<Key> keys = desktop->Keys();
        EXPECT_EQ(std::vector<Key>(keys.begin() + long(before), keys.end()), c.expected) << std::hex << c.word;
        before = keys.size();
    }
    EXPECT_EQ(desktop->keyTarget, 7u);
}

TEST_F(KeyEngine, KeysGoNowhereWhenTheTargetNeverGetsTheFocus)
{
    desktop->windows = {Window(7, "/usr/bin/editor", "Editor")};
    // The window is found, yet activating it never gives it the focus. The engine must then give
    // up the whole request, since its keys would land in whatever window has the focus.
    desktop->takesFocus = false;
    engine->Start();
    const KEY_ACTION request = PlayRequest({0x41, 0x42});
    engine->QueueKeyAction(&request, false);
    ASSERT_TRUE(WaitIdle(*engine));
    EXPECT_TRUE(desktop->Keys().empty());
    EXPECT_GT(desktop->activations, 1) << "the focus is asked for again while waiting";
}

TEST_F(KeyEngine, AnAbsentProgramIsStartedAndSearchedForFiveTimesInAll)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("tool");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The execute permission makes this file a program to be run, unlike the document in the next
    // test.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    file.close();

    struct Case {
        int appearsAtSearch; // 0: never
        int searches;
        bool typed;
    };
    // The first search comes before the start, so a window appearing at search 2 is found right
    // after it. Search 5 is the last that can succeed; with no window at all the engine stops
    // there and types nothing.
    const Case cases[] = {{2, 2, true}, {5, 5, true}, {0, 5, false}};
    for (const Case& c : cases) {
        // Each case gets its own desktop and engine, so the counts start from zero. The reference
        // stays usable after the move because the engine keeps the same object alive until the end
        // of the pass.
        auto fake = std::make_unique<CFakeKeyDesktop>();
        CFakeKeyDesktop& d = *fake;
        if (c.appearsAtSearch) {
            d.windowsAfterStart = {Window(9, program, "Tool")};
            d.appearAfterSearches = c.appearsAtSearch - 1;
        }
        CKeyEvent_IO keys(std::move(fake), clock);
        keys.Start();
        KEY_ACTION request = PlayRequest({0x41});
        request.m_strProgram = request.m_strExePath = program;
        request.m_strArguments = "\"two words\" -x $HOME;ls";
        request.m_strDirectory = dir.path();
        keys.QueueKeyAction(&request, false);
        ASSERT_TRUE(WaitIdle(keys));
        // One start is expected however many searches follow. The quotes group words, while $HOME
        // and the semicolon arrive unchanged, as no shell reads the arguments.
        EXPECT_EQ(d.Starts(), QStringList{program + " [two words|-x|$HOME;ls] in " + dir.path()});
        EXPECT_EQ(d.Searches(), c.searches) << c.appearsAtSearch;
        EXPECT_EQ(d.Keys().size(), c.typed ? 2u : 0u) << c.appearsAtSearch;
    }
}

TEST_F(KeyEngine, ADocumentIsOpenedByItsProgram)
{
    QTemporaryDir dir;
    const QString document = dir.filePath("notes.txt");
    QFile(document).open(QIODevice::WriteOnly);
    // Far more than the five searches made, so no window turns up and only the start is of
    // interest.
    desktop->appearAfterSearches = 100;
    engine->Start();
    KEY_ACTION request = PlayRequest({0x41});
    request.m_strProgram = document;
    request.m_strExePath = "/bin/sh";
    request.m_strArguments = "-c 'rm -rf x'";
    engine->QueueKeyAction(&request, false);
    ASSERT_TRUE(WaitIdle(*engine));
    // The document becomes the only argument of its program; the request's own arguments are left
    // out, and the folder stays empty.
    EXPECT_EQ(desktop->Starts(), QStringList{"/bin/sh [" + document + "] in "});
}

TEST_F(KeyEngine, AFullRingRefusesAndAnEmptyProgramIsNeverQueued)
{
    desktop->windows = {Window(7, "/usr/bin/editor", "Editor")};
    KEY_ACTION empty = PlayRequest({0x30});
    empty.m_strProgram.clear();
    // The answer is 0, the same as for a queued request, so only IsIdle shows that nothing was
    // taken.
    EXPECT_EQ(engine->QueueKeyAction(&empty, false), 0);
    EXPECT_TRUE(engine->IsIdle()) << "nothing queued";
    const KEY_ACTION request = PlayRequest({0x41});
    // The engine has not been started, so nothing leaves the ring and exactly kRingSize requests
    // fit.
    for (int i = 0; i < CKeyEvent_IO::kRingSize; ++i)
        ASSERT_EQ(engine->QueueKeyAction(&request, false), 0) << i;
    EXPECT_EQ(engine->QueueKeyAction(&request, false), 1);
    EXPECT_EQ(engine->QueueKeyAction(&request, true), 1) << "no worker runs to make room";

    engine->Start(); // starting empties the ring
    EXPECT_EQ(engine->QueueKeyAction(&request, false), 0);
    ASSERT_TRUE(WaitIdle(*engine));
    // One press and one release: only the request queued after the start was played, none of those
    // that filled the ring.
    EXPECT_EQ(desktop->Keys().size(), 2u);
}

TEST_F(KeyEngine, AQueuedRequestSurvivesItsButton)
{
    desktop->windows = {Window(7, "/usr/bin/editor", "Editor"), Window(8, "/usr/bin/other", "Other")};
    engine->Start();
    // It has no keys, so whatever the desktop logs later comes from the second request.
    const KEY_ACTION first = PlayRequest({});
    // Keeps the worker inside its first search, so the second request is certain to be still
    // waiting when its original is changed and deleted.
    desktop->HoldSearches(true);
    engine->QueueKeyAction(&first, false);
    ASSERT_TRUE(PumpUntil([&] { return desktop->Searches() == 1; })) << "the worker is busy with the first";
    auto owned = std::make_unique<KEY_ACTION>(PlayRequest({0x41}));
    ASSERT_EQ(engine->QueueKeyAction(owned.get(), false), 0);
    // The button is edited, then deleted, while its request waits.
    owned->m_strExePath = "/usr/bin/other";
    owned->m_adwKeys = {0x5A};
    owned.reset();
    desktop->HoldSearches(false);
    ASSERT_TRUE(WaitIdle(*engine));
    // Key 0x41 and window 7 are the values at the time of queueing; 0x5A or window 8 would mean
    // the engine had read the edited original.
    EXPECT_EQ(desktop->Keys(), (std::vector<Key>{{0x41, 0, true}, {0x41, 0, false}}));
    EXPECT_EQ(desktop->keyTarget, 7u);
}

// A stand-in for the key-recording library's two entries.
struct Recorder {
    // The recorder is called through plain function pointers that carry no object, so its state is
    // static and shared by all tests. The mutex guards it because the engine calls in from its
    // worker while the test reads.
    static inline std::mutex mutex;
    static inline std::vector<unsigned long> recordedWindows;
    static inline int stops = 0;
    static inline KeyRecordedFn post = nullptr;
    static inline void* notify = nullptr;

    static int Record(unsigned long window, void*, void* notifyTarget, KeyRecordedFn postKey)
    {
        std::lock_guard lock(mutex);
        recordedWindows.push_back(window);
        post = postKey;
        notify = notifyTarget;
        // The key is posted with the mutex held, so the posted function must not call back into
        // the recorder: the mutex cannot be locked twice by one thread.
        post(notify, 0x41, 0x001E0001); // a key while recording
        return 1;
    }
    static void Stop()
    {
        std::lock_guard lock(mutex);
        ++stops;
    }
    // Clears what earlier tests left in the static counts, so that each test can compare exact
    // numbers.
    static void Reset()
    {
        std::lock_guard lock(mutex);
        recordedWindows.clear();
        stops = 0;
    }
    static int Count()
    {
        std::lock_guard lock(mutex);
        return int(recordedWindows.size());
    }
};

class KeyRecording : public KeyEngine
{
protected:
    // The base class constructor has already run, so the desktop exists and can be given its
    // window here.
    KeyRecording()
    {
        Recorder::Reset();
        desktop->windows = {Window(7, "/usr/bin/editor", "Editor")};
    }
    KEY_ACTION RecordRequest()
    {
        KEY_ACTION request = PlayRequest({});
        request.m_nMode = KEYMODE_RECORD;
        // The dialog belongs to the derived class and is destroyed before the engine, so a
        // recording that reports to it has to be over when the test ends.
        request.m_hNotifyWnd = &dialog;
        return request;
    }
    CMessageRecorder dialog;
};

TEST_F(KeyRecording, WithoutTheLibraryARecordRequestOnlyReportsItsEnd)
{
    engine->Init(nullptr);
    EXPECT_FALSE(engine->HasKeyRecorder());
    const KEY_ACTION request = RecordRequest();
    engine->QueueKeyAction(&request, false);
    // Even with nothing to record, the end must be reported, or a dialog waiting for it would wait
    // forever.
    ASSERT_TRUE(PumpUntil([&] { return dialog.Count(UM_KEY_RECORDING_DONE) == 1; }));
    EXPECT_EQ(dialog.Count(UM_KEY_RECORDED), 0);
}

TEST_F(KeyRecording, RecordsUntilWokenOrUntilTheProgramEnds)
{
    engine->SetKeyRecorder(&Recorder::Record, &Recorder::Stop, nullptr);
    engine->Start();
    // The wake is given before any recording exists. If it stayed pending, the first recording
    // below would end at once instead of waiting for its own wake.
    engine->WakeWorker(); // a late press with no recording running ends nothing later

    for (const bool programEnds : {false, true}) {
        // Without this, the messages of the first pass would satisfy the waits of the second
        // before its recording began.
        dialog.received.clear();
        desktop->SetProcessRunning(true);
        const KEY_ACTION request = RecordRequest();
        engine->QueueKeyAction(&request, false);
        // The recorder posts its key as recording begins, so this message shows that recording is
        // under way before the test ends it.
        ASSERT_TRUE(PumpUntil([&] { return dialog.Count(UM_KEY_RECORDED) == 1; }));
        EXPECT_EQ(dialog.Count(UM_KEY_RECORDING_DONE), 0) << "still recording";
        if (programEnds)
            desktop->SetProcessRunning(false);
        else
            engine->WakeWorker();
        ASSERT_TRUE(PumpUntil([&] { return dialog.Count(UM_KEY_RECORDING_DONE) == 1; }));
        // The recorded key comes first and the end last, with both values zero, whichever way the
        // recording ended.
        EXPECT_EQ(dialog.received, (std::vector<CMessageRecorder::Entry>{{UM_KEY_RECORDED, 0x41, 0x001E0001},
                                                                         {UM_KEY_RECORDING_DONE, 0, 0}}));
    }
    std::lock_guard lock(Recorder::mutex);
    EXPECT_EQ(Recorder::recordedWindows, (std::vector<unsigned long>{7, 7}));
    // One stop for each recording, also when the program itself ended.
    EXPECT_EQ(Recorder::stops, 2);
}

TEST_F(KeyRecording, AClosingDialogWithdrawsItsRequestsAndEndsItsRecording)
{
    engine->SetKeyRecorder(&Recorder::Record, &Recorder::Stop, nullptr);
    // A dialog of its own, because the test has to destroy it while the engine is still running.
    auto closing = std::make_unique<CMessageRecorder>();
    KEY_ACTION request = RecordRequest();
    request.m_hNotifyWnd = closing.get();
    engine->QueueKeyAction(&request, false);
    engine->ForgetNotifyTarget(closing.get()); // queued, not yet running
    engine->Start();
    ASSERT_TRUE(WaitIdle(*engine));
    EXPECT_EQ(Recorder::Count(), 0);

    engine->QueueKeyAction(&request, false);
    // Waits until the recorder has been entered, so that the next call meets a running recording
    // rather than a queued request.
    ASSERT_TRUE(PumpUntil([&] { return Recorder::Count() == 1; }));
    engine->ForgetNotifyTarget(closing.get()); // running: ended and waited for
    // Checked with no event loop in between, so the call itself must have waited for the worker.
    // Only then may the dialog be deleted.
    EXPECT_TRUE(engine->IsIdle());
    closing.reset();
    PumpUntil([] { return false; }, std::chrono::milliseconds(50)); // what was posted to it is dropped
    std::lock_guard lock(Recorder::mutex);
    EXPECT_EQ(Recorder::stops, 1);
}

TEST(KeySyms, MapToKeysymsAndBack)
{
    struct Case {
        unsigned vk;
        unsigned long keysym;
        unsigned scan;
    };
    // Each row is checked in three directions: virtual key to keysym, scan code to keysym, and
    // keysym back to both. An extended key has 0x100 added to its scan code, so Left is 0x4B +
    // 0x100 = 0x14B. Letters stand under their lower-case keysym, so A is 0x61.
    const Case cases[] = {
        {0x41, 0x61, 0x1E},        // A: the key's unshifted keysym
        {0x5A, 0x7A, 0x2C},        // Z
        {0x30, 0x30, 0x0B},        // 0
        {0x31, 0x31, 0x02},        // 1
        {0x12, 0xFFE9, 0x38},      // Alt
        {0x10, 0xFFE1, 0x2A},      // Shift
        {0x11, 0xFFE3, 0x1D},      // Ctrl
        {0x70, 0xFFBE, 0x3B},      // F1
        {0x7B, 0xFFC9, 0x58},      // F12
        {0x25, 0xFF51, 0x14B},     // Left: extended
        {0x2E, 0xFFFF, 0x153},     // Delete: extended
        {0x0D, 0xFF0D, 0x1C},      // Enter
        {0xBA, 0x3B, 0x27},        // ;
        {0xB3, 0x1008FF14, 0x122}, // play/pause
        {0x6F, 0xFFAF, 0x135},     // keypad /
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeysymOfVirtualKey(c.vk), c.keysym) << std::hex << c.vk;
        EXPECT_EQ(KeysymOfScanCode(c.scan), c.keysym) << std::hex << c.vk;
        const WinKeyCode back = WinKeyOfKeysym(c.keysym);
        EXPECT_EQ(back.virtualKey, c.vk) << std::hex << c.vk;
        EXPECT_EQ(back.scanCode, c.scan) << std::hex << c.vk;
    }
    // Shifted letters, right-hand modifiers and the keypad's cursor keys report what Windows reports.
    EXPECT_EQ(WinKeyOfKeysym(0x41).virtualKey, 0x41u);   // XK_A
    // Right Alt comes back as the general Alt key 0x12; only the extended scan code, 0x38 + 0x100
    // = 0x138, tells it from the left one.
    EXPECT_EQ(WinKeyOfKeysym(0xFFEA).virtualKey, 0x12u); // Alt_R
    EXPECT_EQ(WinKeyOfKeysym(0xFFEA).scanCode, 0x138u);
    EXPECT_EQ(WinKeyOfKeysym(0xFFE2).scanCode, 0x36u);   // Shift_R
    // The keypad's Insert shares its virtual key with the separate Insert key; its scan code 0x52
    // has no extended bit, which keeps the two apart.
    EXPECT_EQ(WinKeyOfKeysym(0xFF9E).virtualKey, 0x2Du); // KP_Insert
    EXPECT_EQ(WinKeyOfKeysym(0xFF9E).scanCode, 0x52u);
    EXPECT_EQ(KeysymOfVirtualKey(0xA1), 0xFFE2u); // right Shift
    // Zero is the answer for a code without a counterpart, in either direction, so callers can
    // test for it.
    EXPECT_EQ(KeysymOfVirtualKey(0x07), 0u);
    EXPECT_EQ(KeysymOfScanCode(0x100), 0u);
    EXPECT_EQ(WinKeyOfKeysym(0x20AC).virtualKey, 0u); // the euro sign has no key of its own
}

} // namespace
