/*
 * Drives the keyboard action dialog through its real widgets and checks what it shows and what it
 * leaves in the button's m_keyAction. The fixture fills a button, points the dialog at it and
 * opens it; edits stay in the dialog's own copy until OK writes them back. File choosers are
 * answered by a callback installed before the click that opens them. A second fixture adds a
 * running keystroke engine with a scripted recorder, whose keys reach the list through the event
 * loop, so those tests wait for conditions instead of checking at once. The last test runs several
 * editors in turn on one button, each case building on the state the previous one left.
 */
#include "DragRows.h"
#include "KeyStrokes.h"
#include "MainDlgHarness.h"
#include "ProgramDesktop.h"
#include "app/KeyEngine.h"
#include "editors/ButtonActionEditors.h"
#include "editors/KeyTriggerDialog.h"
#include "editors/KeybdListCtrl.h"
#include "editors/KeyboardActionDialog.h"
#include "editors/RunActionDialogs.h"
#include "fakes/FakeKeyDesktop.h"
#include "panels/ButtonCommands.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

using Dialog = CSetKeyboardActionDialog;

// A stand-in for the key-recording library: as a recording starts it reports the keys of the script.
struct Recorder {
    // One report as the recorder posts it: a virtual key code, with key data that holds the scan
    // code in bits 16 to 23 and the flags in the top bits. In 0x203E0001 the scan code is 0x3E and
    // bit 29 says Alt is held.
    struct Key {
        unsigned vk;
        long data;
    };
    // Guards the script and both counters, since recording may run on another thread than the test
    // reading them. They are static because the engine takes plain function pointers, so tests
    // must call Reset to start from known values.
    static inline std::mutex mutex;
    static inline std::vector<Key> script;
    static inline int records = 0;
    static inline int stops = 0;

    // Plays the whole script within the call, then counts the recording. Because the count rises
    // last, a test that sees Records() == 1 knows that all the keys have been posted.
    static int Record(unsigned long, void*, void* notify, KeyRecordedFn post)
    {
        std::vector<Key> keys;
        {
            // The script is copied under the lock and posted without it, so the callback never
            // runs while the mutex is held.
            std::lock_guard lock(mutex);
            keys = script;
        }
        for (const Key& key : keys)
            post(notify, key.vk, key.data);
        std::lock_guard lock(mutex);
        ++records;
        return 1;
    }
    static void Stop()
    {
        std::lock_guard lock(mutex);
        ++stops;
    }
    static int Records()
    {
        std::lock_guard lock(mutex);
        return records;
    }
    static int Stops()
    {
        std::lock_guard lock(mutex);
        return stops;
    }
    // Zeroes the counters as well as replacing the script, so call it only when no recording is
    // under way; a late Record or Stop would otherwise be counted towards the next one.
    static void Reset(std::vector<Key> keys)
    {
        std::lock_guard lock(mutex);
        script = std::move(keys);
        records = stops = 0;
    }
};

// Alt+F4 and A, as the library reports them (key data: repeat 1, scan code, bit 29 Alt held, bits 30 and 31
// for a release).
const std::vector<Recorder::Key> kAltF4ThenA = {
    {0x12, 0x20380001},       {0x73, 0x203E0001}, {0x73, long(0xE03E0001)},
    {0x12, long(0xC0380001)}, {0x41, 0x001E0001}, {0x41, long(0xC01E0001)},
};

// Holds a button with a complete key action and a dialog aimed at it but not yet shown. Members
// are destroyed in reverse order, so the dialog goes before the harness and the desktop it was
// used with.
class KeyboardAction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start());
        h.prompts.answer = IDOK;
        button = AddButton(*h.Device(0), "Keys");
        button->m_keyAction.m_strProgram = desktop.Path("bin/My Editor");
        button->m_keyAction.m_strDirectory = "/tmp";
        button->m_keyAction.m_strArguments = "-n";
        button->m_keyAction.m_strTitleBar = "Notes";
        // Each word holds the virtual key in the low byte, modifiers in the next and the scan code
        // above them. 0x003F0674 is key 0x74 (F5) with modifiers 06 and scan code 0x3F, listed as
        // Ctrl-Shift-F5; 0x001E0041 is a plain A.
        button->m_keyAction.m_adwKeys = {0x003F0674, 0x001E0041};
        dialog.m_pButton = button;
    }
    void Open()
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
    }
    // Controls are found by their numeric id, which is their object name in decimal. A wrong id or
    // type gives null, which the callers here use unchecked.
    template <typename T> T* Control(int id) const { return dialog.findChild<T*>(QString::number(id)); }
    CKeybdListCtrl* Keys() const { return Control<CKeybdListCtrl>(Dialog::IDC_KEYS); }
    QPushButton* Record() const { return Control<QPushButton>(Dialog::IDC_RECORD); }
    void Click(int id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // A click on the list, which captures again after it.
    void ClickKeys() { QTest::mouseClick(Keys()->viewport(), Qt::LeftButton, {}, QPoint(5, 5)); }
    QStringList Rows() const
    {
        QStringList texts;
        for (int row = 0; row < Keys()->topLevelItemCount(); ++row)
            texts.append(Keys()->topLevelItem(row)->text(0));
        return texts;
    }
    // "Set" on a row of the selection list; the file chooser, when the row opens it, picks path (none: cancel).
    void SetRow(int row, const QString& path = {})
    {
        // The callback stays installed after this function returns, so it holds path by value.
        // Rows that open no chooser, such as kRowClear, leave it unused.
        h.prompts.answerDialog = [this, path](QDialog& nested) {
            auto* chooser = dynamic_cast<QFileDialog*>(&nested);
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(IDCANCEL);
            chooserFolder = chooser->directory().absolutePath();
            chooserTitle = chooser->windowTitle();
            // Read while the chooser is up, because the dialog reports a different help context
            // once the chooser has closed.
            chooserHelp = dialog.HelpContext();
            // With this option set, choosing a link yields the link's own path rather than its
            // target, which the program path and shown name depend on.
            chooserKeepsLinks = chooser->testOption(QFileDialog::DontResolveSymlinks);
            if (path.isEmpty())
                return int(IDCANCEL);
            chooser->selectFile(path);
            return int(IDOK);
        };
        // The row must be selected first, since Set acts on the current row and is disabled on the
        // one selected at opening.
        Control<QListWidget>(Dialog::IDC_SELECTION)->setCurrentRow(row);
        Click(Dialog::IDC_SET);
    }

    CProgramDesktop desktop;
    CMainDlgHarness h;
    CUserButton* button = nullptr;
    Dialog dialog;
    QString chooserFolder;
    QString chooserTitle;
    DWORD chooserHelp = 0;
    bool chooserKeepsLinks = false;
};

} // namespace

TEST_F(KeyboardAction, OpensOnTheButtonsActionAndOkWritesProgramTitleAndKeysBack)
{
    Open();
    EXPECT_EQ(dialog.windowTitle(), "Keyboard Control");
    EXPECT_EQ(Rows(), QStringList({"Ctrl-Shift-F5", "A"}));
    EXPECT_EQ(Control<QLineEdit>(Dialog::IDC_PROGRAM_NAME)->text(), "My Editor");
    EXPECT_EQ(Control<QLineEdit>(Dialog::IDC_TITLE_TEXT)->text(), "Notes");
    EXPECT_FALSE(Record()->isVisibleTo(&dialog)) << "no key-recording library";
    EXPECT_FALSE(Control<QPushButton>(Dialog::IDC_SET)->isEnabled()) << "the options row is selected";

    // Sent straight to the list, so what keeps Q out is the list not capturing yet, not a lack of
    // focus.
    Type(Keys(), {Down(Qt::Key_Q), Up(Qt::Key_Q)});
    EXPECT_EQ(Keys()->topLevelItemCount(), 2) << "the list captures only once clicked";
    ClickKeys();
    EXPECT_TRUE(Keys()->isEnabled());
    Type(Keys(), {Down(Qt::Key_Escape), Up(Qt::Key_Escape), Down(Qt::Key_Return), Up(Qt::Key_Return)});
    EXPECT_TRUE(dialog.isVisible()) << "Escape and Return are keys for the list";
    Control<QLineEdit>(Dialog::IDC_TITLE_TEXT)->setText("Draft");
    Click(IDOK);

    EXPECT_EQ(dialog.result(), IDOK);
    const KEY_ACTION& action = button->m_keyAction;
    EXPECT_EQ(action.m_strProgram, desktop.Path("bin/My Editor"));
    EXPECT_EQ(action.m_strDirectory, "/tmp");
    EXPECT_EQ(action.m_strArguments, "-n");
    EXPECT_EQ(action.m_strTitleBar, "Draft");
    // The two typed keys are appended. Their strokes carried no native scan code, yet the stored
    // words hold 0x01 for Escape and 0x1C for Return, so the list must supply the scan code from
    // the key itself.
    EXPECT_EQ(action.m_adwKeys, (QList<quint32>{0x003F0674, 0x001E0041, 0x0001001B, 0x001C000D}));
}

TEST_F(KeyboardAction, CancelLeavesTheButtonAndOkWithAnEmptyListStoresNoKeys)
{
    // Cancel runs first because both passes share the button: it must leave the action full for
    // the OK pass to empty. Each pass makes the same edits in a new dialog, so only the closing
    // button differs.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Dialog run;
        run.m_pButton = button;
        run.show();
        QTest::mouseClick(run.findChild<QPushButton*>(QString::number(Dialog::IDC_CLEAR_KEYS)), Qt::LeftButton);
        run.findChild<QListWidget*>(QString::number(Dialog::IDC_SELECTION))->setCurrentRow(Dialog::kRowClear);
        QTest::mouseClick(run.findChild<QPushButton*>(QString::number(Dialog::IDC_SET)), Qt::LeftButton);
        QTest::mouseClick(run.findChild<QPushButton*>(QString::number(ok ? IDOK : IDCANCEL)), Qt::LeftButton);
        EXPECT_EQ(button->m_keyAction.m_adwKeys.isEmpty(), ok);
        EXPECT_EQ(button->m_keyAction.m_strProgram.isEmpty(), ok);
        EXPECT_EQ(button->m_keyAction.m_strArguments.isEmpty(), ok);
        // Clearing the program also drops its arguments but not the title text, so the title
        // survives OK as well as Cancel.
        EXPECT_EQ(button->m_keyAction.m_strTitleBar, "Notes");
    }
}

TEST_F(KeyboardAction, TheListStopsCapturingWhenItLosesTheFocus)
{
    Open();
    // Focus is only real in an active window; without this wait the focus checks below could run
    // too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ClickKeys();
    ASSERT_TRUE(Keys()->hasFocus());
    Control<QLineEdit>(Dialog::IDC_TITLE_TEXT)->setFocus();
    // The enabled state doubles as the capture state: a disabled list is one that has stopped
    // capturing, and a click wakes it.
    EXPECT_FALSE(Keys()->isEnabled());
    ClickKeys();
    EXPECT_TRUE(Keys()->isEnabled());
    EXPECT_TRUE(Keys()->hasFocus());
}

// Rows dragged into a new order are the order OK writes. A drag on the list that stopped capturing only wakes it;
// the list keeps capturing through a drag.
TEST_F(KeyboardAction, KeysDraggedIntoANewOrderAreWrittenInIt)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_FALSE(Keys()->isEnabled());
    // The same drag is made twice: here it finds the list disabled, so it enables it and leaves
    // the order alone, and the next one moves A above Ctrl-Shift-F5.
    DragRow(*Keys(), 1, RowCenter(*Keys(), 0));
    EXPECT_EQ(Rows(), QStringList({"Ctrl-Shift-F5", "A"}));
    ASSERT_TRUE(Keys()->isEnabled());
    DragRow(*Keys(), 1, RowCenter(*Keys(), 0));
    EXPECT_EQ(Rows(), QStringList({"A", "Ctrl-Shift-F5"}));
    EXPECT_TRUE(Keys()->isEnabled());
    EXPECT_TRUE(Keys()->hasFocus());
    Type(Keys(), {Down(Qt::Key_Escape), Up(Qt::Key_Escape)});
    // Moving row 0 below the rest has to leave Esc last, so Esc must have gone in at row 0, ahead
    // of the A that was dragged there, and not at the end.
    DragRow(*Keys(), 0, BelowRows(*Keys()));
    EXPECT_EQ(Rows(), QStringList({"A", "Ctrl-Shift-F5", "Esc"}));
    Click(IDOK);
    EXPECT_EQ(button->m_keyAction.m_adwKeys, (QList<quint32>{0x001E0041, 0x003F0674, 0x0001001B}));
}

// Each chooser row opens the chooser in its folder; the chosen path keeps its case and shows the stored title
// text again.
TEST_F(KeyboardAction, TheChooserRowsOpenTheirFoldersAndTheChosenPathKeepsItsCase)
{
    // Here path is what is chosen and stored, exe the program it resolves to and name what the
    // dialog shows. A link shows its own name, viewer.desktop shows Viewer instead of its file
    // name, and a document resolves to the program that opens it.
    const struct {
        int row;
        QString folder;
        QString path;
        QString exe;
        QString name;
    } cases[] = {
        {Dialog::kRowStartMenu, desktop.Path("data/applications"), desktop.Path("data/applications/Editor link"),
         desktop.Path("bin/My Editor"), "Editor link"},
        {Dialog::kRowStartMenuAllUsers, desktop.Path("sys/applications"),
         desktop.Path("sys/applications/viewer.desktop"), desktop.Path("bin/Viewer"), "Viewer"},
        {Dialog::kRowFile, ProgramFolderPath(ProgramFolder::Documents), desktop.Path("Docs/Notes.TXT"),
         desktop.Path("bin/Viewer"), "Notes.TXT"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Overwrites the title field so that the later check for "Notes" proves the chooser put
        // the stored text back, not that the field was never touched.
        Control<QLineEdit>(Dialog::IDC_TITLE_TEXT)->setText("typed since");
        SetRow(c.row, c.path);
        // Compared as QDir, so two spellings of the same folder still match.
        EXPECT_EQ(QDir(chooserFolder), QDir(c.folder));
        EXPECT_EQ(chooserTitle, "Set Keyboard Action");
        EXPECT_EQ(chooserHelp, 0x20000u + 804);
        EXPECT_TRUE(chooserKeepsLinks);
        EXPECT_EQ(dialog.m_keyAction.m_strProgram, c.path);
        EXPECT_EQ(dialog.m_keyAction.m_strExePath, c.exe);
        EXPECT_EQ(Control<QLineEdit>(Dialog::IDC_PROGRAM_NAME)->text(), c.name);
        EXPECT_EQ(Control<QLineEdit>(Dialog::IDC_TITLE_TEXT)->text(), "Notes");
    }
    EXPECT_EQ(dialog.HelpContext(), 0x20000u + 170);
    Click(IDOK);
    // Only the last case reaches the button, as the earlier choices changed just the dialog's own
    // action.
    EXPECT_EQ(button->m_keyAction.m_strProgram, desktop.Path("Docs/Notes.TXT"));
}

TEST_F(KeyboardAction, AFileThatNoProgramOpensIsRefusedWithItsError)
{
    Open();
    SetRow(Dialog::kRowFile, desktop.Path("Docs/Odd.xyz"));
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, "The selected run file does not have\nan nassociated application to run.\n"
                                       "(Error was: -3 / 0x483)");
    EXPECT_EQ(h.prompts.boxes[0].caption, "Keyboard Control");
    EXPECT_EQ(h.prompts.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
    // The refusal leaves the earlier program in place, so a failed choice does not half-change the
    // action.
    EXPECT_EQ(dialog.m_keyAction.m_strProgram, desktop.Path("bin/My Editor"));
}

TEST_F(KeyboardAction, AFileDroppedOnTheDialogBecomesTheProgramUntilItCloses)
{
    Open();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(desktop.Path("Docs/Notes.TXT"))});
    EXPECT_TRUE(DropOn(&dialog, data));
    EXPECT_EQ(dialog.m_keyAction.m_strProgram, desktop.Path("Docs/Notes.TXT"));
    EXPECT_EQ(dialog.m_keyAction.m_strExePath, desktop.Path("bin/Viewer"));
    // A drop replaces the program and its resolved executable but keeps the arguments already
    // entered.
    EXPECT_EQ(dialog.m_keyAction.m_strArguments, "-n");
    dialog.reject();
    data.setUrls({QUrl::fromLocalFile(desktop.Path("bin/My Editor"))});
    // The second file is a valid program, so the refusal comes from the dialog being closed and
    // not from what was dropped.
    EXPECT_FALSE(DropOn(&dialog, data));
    EXPECT_EQ(dialog.m_keyAction.m_strProgram, desktop.Path("Docs/Notes.TXT"));
}

namespace
{
// The dialog over a running keystroke engine whose desktop shows the editor's window and whose library is the
// recorder above.
class KeyboardRecording : public KeyboardAction
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the window below needs the desktop's paths and must
        // match the button's program; its title also contains the button's title text "Notes".
        KeyboardAction::SetUp();
        Recorder::Reset(kAltF4ThenA);
        auto fake = std::make_unique<CFakeKeyDesktop>();
        // Raw pointers to the fake and the engine are kept before ownership moves on, the fake
        // into the engine and the engine into app. Both are valid only as long as app lives.
        keyDesktop = fake.get();
        keyDesktop->windows = {{7, 7, desktop.Path("bin/My Editor"), "Notes - My Editor"}};
        auto owned = std::make_unique<CKeyEvent_IO>(std::move(fake));
        engine = owned.get();
        app = std::make_unique<CAppKeyEngine>(std::move(owned));
        app->Init(nullptr);
        // Supplying the record and stop functions is what makes the Record button appear; without
        // them, as in the base fixture, it stays hidden.
        engine->SetKeyRecorder(&Recorder::Record, &Recorder::Stop, nullptr);
    }
    // Stops the engine while the objects its work may touch still exist, before the fixture's
    // members are destroyed.
    void TearDown() override { app->Stop(); }

    CFakeKeyDesktop* keyDesktop = nullptr;
    CKeyEvent_IO* engine = nullptr;
    std::unique_ptr<CAppKeyEngine> app;
};
} // namespace

TEST_F(KeyboardRecording, RecordedKeysArriveInTheListUntilTheSecondClickOrTheProgramsEnd)
{
    Open();
    ASSERT_TRUE(Record()->isVisibleTo(&dialog));
    ASSERT_TRUE(Record()->isEnabled());
    Click(Dialog::IDC_RECORD);
    EXPECT_TRUE(Record()->isChecked());
    EXPECT_EQ(Record()->toolTip(), "Click to stop recording from target program");
    // Six reports become two rows: releases and the lone Alt press add none, so the two stored
    // keys grow to four.
    ASSERT_TRUE(WaitFor([&] { return Keys()->topLevelItemCount() == 4; }));
    EXPECT_EQ(Rows(), QStringList({"Ctrl-Shift-F5", "A", "Alt-F4", "A"}));
    // The upper half is that of the key data, 0x203E, with the Alt flag still in it; below it
    // stand 01 for Alt and 0x73 for F4.
    EXPECT_EQ(Keys()->Keys()[2], 0x203E0173u);
    Click(Dialog::IDC_RECORD);
    EXPECT_FALSE(Record()->isChecked());
    // The stop completes later than the click. Waiting for an idle engine as well keeps the first
    // recording from touching the counters and script that are reset next.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Stops() == 1 && engine->IsIdle(); }));

    // The target program ends: the engine reports the end of the recording.
    Recorder::Reset({});
    // Set before the click, so the new recording finds the program gone. With an empty script the
    // row count must stay at four.
    keyDesktop->SetProcessRunning(false);
    Click(Dialog::IDC_RECORD);
    EXPECT_TRUE(Record()->isChecked());
    EXPECT_TRUE(WaitFor([&] { return !Record()->isChecked(); }));
    EXPECT_EQ(Record()->toolTip(), "Click to record Keyboard Commands via the target program");
    EXPECT_EQ(Keys()->topLevelItemCount(), 4);
}

TEST_F(KeyboardRecording, KeysReportedAsTheDialogClosesNeverReachIt)
{
    Open();
    Click(Dialog::IDC_RECORD);
    // The keys are posted, not yet handled.
    const QDeadlineTimer bound(30000);
    // Yields instead of running the event loop, because handling events here would deliver the
    // posted keys before the dialog closes and defeat the test. The deadline keeps a recording
    // that never starts from hanging it.
    while (Recorder::Records() == 0 && !bound.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(Recorder::Records(), 1);
    dialog.reject();
    // Checked with no wait: reject must itself have stopped the recording and left the engine idle
    // by the time it returns.
    EXPECT_EQ(Recorder::Stops(), 1) << "closing ended the recording";
    EXPECT_TRUE(engine->IsIdle());
    // Gives the queued keys their chance to arrive; the second pass handles what the first may
    // have posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Keys()->topLevelItemCount(), 2);
    EXPECT_FALSE(Record()->isChecked());
}

TEST_F(KeyboardRecording, WithoutAProgramRecordKeysIsDisabled)
{
    // Cleared before opening, since the dialog takes over the button's action as it opens, not
    // when m_pButton is set.
    button->m_keyAction.m_strProgram.clear();
    Open();
    EXPECT_TRUE(Record()->isVisibleTo(&dialog));
    EXPECT_FALSE(Record()->isEnabled());
    // The button follows the dialog's unsaved program: choosing one enables it and clearing it
    // disables it again, with no OK between.
    SetRow(Dialog::kRowStartMenu, desktop.Path("data/applications/Editor link"));
    EXPECT_TRUE(Record()->isEnabled());
    SetRow(Dialog::kRowClear);
    EXPECT_FALSE(Record()->isEnabled());
}

// The key trigger command and the action pages' editors run over the main window and take what they end with.
TEST(ButtonActionEditors, TheButtonsCommandsRunTheirDialogs)
{
    CProgramDesktop desktop;
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    RegisterButtonActionEditors();
    CUserButton* button = AddButton(*h.Device(0), "B");
    const QString program = desktop.Path("bin/My Editor");
    auto keyTrigger = [&] { button->DoCommand(ID_EDIT_KEY_TRIGGER, 0); };
    auto runProgram = [&] { PanelHost().RunRunAction(button); };
    // The cases run in order on the same button, so each expected value includes what earlier ones
    // stored. The trigger stays 0 after the cancelled run, becomes 0x003C0071 after OK and is then
    // expected in every later row.
    const struct {
        const char* name;
        std::function<void()> run;
        int answer;
        DWORD action;
        DWORD trigger;
        QString program;
    } cases[] = {
        {"key trigger cancelled", keyTrigger, IDCANCEL, ACTION_NONE, 0, {}},
        {"key trigger", keyTrigger, IDOK, ACTION_NONE, 0x003C0071, {}},
        {"run program cancelled", runProgram, IDCANCEL, ACTION_NONE, 0x003C0071, {}},
        {"run program", runProgram, IDOK, ACTION_NONE, 0x003C0071, program},
        {"keyboard", [&] { PanelHost().RunKeyboardAction(button); }, IDOK, ACTION_NONE, 0x003C0071, program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced for each case, as it refers to the loop's current case. It makes the edit
        // whatever the answer is, so the cancelled cases prove that an edit made in the dialog is
        // dropped.
        h.prompts.answerDialog = [&](QDialog& nested) {
            nested.show();
            // The stroke needs the X keycode because the trigger stores a scan code: 68 - 8 = 60 =
            // 0x3C, which with key 0x71 (F2) gives 0x003C0071.
            if (auto* trigger = dynamic_cast<CIRKeyTriggerDialog*>(&nested))
                Type(trigger, Down(Qt::Key_F2, Qt::NoModifier, XKey::F2));
            if (auto* run = dynamic_cast<CSetRunActionDialog*>(&nested))
                run->m_strProgram = program;
            if (c.answer == IDOK)
                static_cast<CEditorDialog&>(nested).accept();
            else
                nested.reject();
            return nested.result();
        };
        c.run();
        EXPECT_EQ(button->m_nAction, c.action);
        EXPECT_EQ(button->m_dwKeyTrigger, c.trigger);
        EXPECT_EQ(button->m_keyAction.m_strProgram, c.program);
    }
    // The registered editors do not belong to the objects of this test, so they are removed by
    // hand to keep them from later tests.
    SetButtonActionEditors({});
}
