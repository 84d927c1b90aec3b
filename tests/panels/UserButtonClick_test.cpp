/*
 * Clicks buttons against a fake driver and host and checks what reaches them: sends with their
 * hold owner, clicks handed to a waiting dialog or property sheet, program starts and keystroke
 * actions. Macro tests compare two records, the sends made at once and the steps left with the
 * host as delayed clicks. A scripted Escape key lets a macro be stopped at a chosen step. The last
 * test swaps in a queue-backed driver and drains it from a second thread while the button is
 * pressed and released.
 */
#include "ClickFixture.h"
#include "drivers/SignalSendQueue.h"
#include "panels/AsyncKeyState.h"
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Escape's state as the macro reads it: one answer per query, then up.
class FakeKeyState : public IAsyncKeyState
{
public:
    // The fake installs itself for the whole process and its destructor takes it out again, so
    // only one may exist at a time.
    FakeKeyState() { SetAsyncKeyState(this); }
    ~FakeKeyState() override { SetAsyncKeyState(nullptr); }
    qint16 GetAsyncKeyState(int virtualKey) override
    {
        // Counted before the hook runs, so the hook sees 1 for the first query and can inspect the
        // macro before the answer is given.
        ++queries;
        if (onQuery)
            onQuery(queries);
        // Only Escape uses up an answer. The emptiness test must come before takeFirst, which
        // needs a non-empty list.
        return virtualKey == VK_ESCAPE && !answers.isEmpty() ? answers.takeFirst() : qint16(0);
    }
    // As in Win32, the sign bit (-0x8000) means the key is down now, and bit 0 means it was
    // pressed since the previous query.
    QList<qint16> answers;
    int queries = 0;
    std::function<void(int)> onQuery;
};

class Click : public ClickFixture
{
protected:
    FakeKeyState keys;
};

struct HoldCase {
    const char* name;
    DWORD action;
    WORD code;
    bool otherArgument; // the caller names another button as hold owner
    int holdOwner;      // 0 none, 1 the clicked button, 2 the other one
};

class HoldOwners : public Click, public ::testing::WithParamInterface<HoldCase>
{
};

} // namespace

TEST_P(HoldOwners, SendCarriesTheHoldOwnerOnlyForAHoldWithoutNoHold)
{
    const HoldCase& c = GetParam();
    CUserButton* button = Button("A", c.action);
    CUserButton* other = Button("Macro", ACTION_MACRO);
    // The hold owner travels as an integer: 0 leaves the choice to the button, anything else is
    // the address of the button being held.
    const LPARAM argument = c.otherArgument ? reinterpret_cast<LPARAM>(other) : 0;

    EXPECT_EQ(button->Click(0, c.code, argument), 1);
    ASSERT_EQ(driver.calls.size(), 1);
    // The buttons exist only once the test runs, so a case names its owner by index: 0 picks null,
    // 1 the clicked button, 2 the other one.
    CHoldOwner* const expected[] = {nullptr, button, other};
    EXPECT_EQ(driver.calls[0].holdOwner, expected[c.holdOwner]);
}

// A plain send has no owner, even when the caller names one. A hold send takes the caller's owner
// or else the button itself, and only the no-hold code cancels that: code 8 still holds. The last
// argument turns the case name into the test name.
INSTANTIATE_TEST_SUITE_P(UserButton, HoldOwners,
                         ::testing::Values(HoldCase{"PlainSend", ACTION_SEND, 0, false, 0},
                                           HoldCase{"ShiftClickOnPlainSend", ACTION_SEND, CLICKCODE_NO_HOLD, false, 0},
                                           HoldCase{"HoldSendOwnsItsHold", ACTION_SEND_HOLD, 0, false, 1},
                                           HoldCase{"ShiftClickOnHoldSendsOnce", ACTION_SEND_HOLD, CLICKCODE_NO_HOLD,
                                                    false, 0},
                                           HoldCase{"OtherCodesStillHold", ACTION_SEND_HOLD, 8, false, 1},
                                           HoldCase{"MacroStepHoldsWhileTheMacroIsHeld", ACTION_SEND_HOLD, 0, true, 2},
                                           HoldCase{"PlainSendOfAMacroStepHoldsNothing", ACTION_SEND, 0, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Click, WaitingDialogOrPropertySheetTakesTheClickUnlessDirect)
{
    CUserButton* button = Button("A", ACTION_SEND);
    host.sheetOpen = true;
    // With a sheet open the click becomes a pick command naming the button, and the result 0 says
    // the button itself did not act.
    EXPECT_EQ(button->Click(0, 0, 0), 0);
    ASSERT_EQ(host.commands.size(), 1);
    EXPECT_EQ(host.commands[0].id, ID_PICK_BUTTON);
    EXPECT_EQ(host.commands[0].object, button);
    // The sheet is still open here, so a waiting sink comes first: it is offered the click along
    // with its code.
    host.sinkWaiting = true;
    EXPECT_EQ(button->Click(0, 4, 0), 0);
    ASSERT_EQ(host.offers.size(), 1);
    EXPECT_EQ(host.offers[0].code, 4);
    EXPECT_TRUE(driver.calls.isEmpty());

    // Both takers are still set; the direct flag passes them by and the signal is sent once.
    EXPECT_EQ(button->Click(CLICK_DIRECT, 0, 0), 1);
    EXPECT_EQ(driver.calls.size(), 1);
}

TEST_F(Click, OfferOnlyAndIgnoredClicksSucceedWithoutActing)
{
    CUserButton* button = Button("A", ACTION_SEND);
    // The two ways to suppress the action sit in different arguments: a flag in the first, a code
    // in the second.
    EXPECT_EQ(button->Click(CLICK_NOEXEC, 0, 0), 1);
    EXPECT_EQ(button->Click(0, CLICKCODE_IGNORE, 0), 1);
    EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(Click, ButtonWithoutAHolderRefusesSilently)
{
    host.learnMode = true;
    // The button has a device and a send action, so the missing holder is the only thing that can
    // stop it. Even with learn mode on, no status text may appear.
    CUserButton loose;
    loose.m_nAction = ACTION_SEND;
    loose.SetDevice(&device);
    EXPECT_EQ(loose.Click(0, 0, 0), 0);
    EXPECT_TRUE(driver.calls.isEmpty());
    EXPECT_TRUE(host.statuses.isEmpty());
}

TEST_F(Click, ButtonInAGroupActsThroughTheGroup)
{
    CButtonGroup* group = AddGroup(device, "G");
    auto* button = new CUserButton;
    button->SetDevice(&device);
    group->AddChild(button);
    button->CreateButton(group, "In", 0, RECT{1, 1, 20, 20}, -1, -1, -1);
    button->m_nAction = ACTION_SEND;
    EXPECT_EQ(button->Click(0, 0, 0), 1);
    EXPECT_EQ(driver.calls.size(), 1);
    // Taking the view from the group is enough to stop its child, so the holder is looked up
    // through the group at click time, not remembered when the button is created.
    group->SetParentView(nullptr);
    EXPECT_EQ(button->Click(0, 0, 0), 0) << "a group without a holder refuses";
}

TEST_F(Click, NoActionAndUnknownActionsDoNothingAndSucceed)
{
    EXPECT_EQ(Button("A", ACTION_NONE)->Click(0, 0, 0), 1);
    // An action number the button does not know counts as success, like having no action at all.
    EXPECT_EQ(Button("B", 42)->Click(0, 0, 0), 1);
    EXPECT_EQ(Button("C", ACTION_RUN)->Click(0, 0, 0), 1) << "no program";
    EXPECT_TRUE(driver.calls.isEmpty());
}

// The press sets the pressed flag before it queues the hold send, so a worker that takes the send at once
// repeats it.
TEST_F(Click, PressIsHeldBeforeTheHoldSendIsQueued)
{
    CUserButton* button = Button("Vol+", ACTION_SEND_HOLD);
    button->Press();
    ASSERT_EQ(driver.calls.size(), 1);
    // This is the pressed state as recorded with the send itself. The check after it reads the
    // state once Press has returned and would pass even if the flag were set too late.
    EXPECT_TRUE(driver.calls[0].ownerPressed);
    EXPECT_TRUE(CHoldOwner::IsPressed(button));
    button->Release();
    EXPECT_FALSE(CHoldOwner::IsPressed(button));
}

TEST_F(Click, SignalCodeAndNameOfNoHold)
{
    CUserButton* hold = Button("H", ACTION_SEND_HOLD);
    CUserButton* plain = Button("P", ACTION_SEND);
    EXPECT_EQ(hold->GetSignalCode("[No Hold]"), CLICKCODE_NO_HOLD);
    // Looking up a code by name ignores the button's action; looking up a name by code, below,
    // answers only for a hold send.
    EXPECT_EQ(plain->GetSignalCode("[No Hold]"), CLICKCODE_NO_HOLD);
    EXPECT_EQ(hold->GetSignalCode("[Track]"), 0);
    QString name;
    // The result is the length of the name, and "[No Hold]" has 9 characters.
    EXPECT_EQ(hold->GetSignalName(CLICKCODE_NO_HOLD, name), 9);
    EXPECT_EQ(name, "[No Hold]");
    // The output string is emptied when there is no name, so the text from the previous call does
    // not linger.
    EXPECT_EQ(plain->GetSignalName(CLICKCODE_NO_HOLD, name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(hold->GetSignalName(0, name), 0);
}

TEST_F(Click, SignalDescriptionAndTriggerFollowTheDeviceFamily)
{
    CUserButton* button = Button("A", ACTION_SEND);
    QString out;
    EXPECT_FALSE(button->GetSignalDescription(out, 0)) << "only a name, no IR timing";
    // With signal data present the description succeeds and falls back on the button's label, as
    // the signal has no name of its own here.
    button->m_sigCommand.SetData(QByteArray::fromHex("1428"), 0, 0, 1);
    EXPECT_TRUE(button->GetSignalDescription(out, 0));
    EXPECT_EQ(out, "A");
    EXPECT_FALSE(button->HasIrTrigger());
    button->m_sigTrigger.SetData(QByteArray::fromHex("1428"), 0, 0, 1);
    button->m_sigTrigger.SetName("Trig");
    EXPECT_TRUE(button->GetIrTriggerDescription(out));
    EXPECT_EQ(out, "Trig");
    // The trigger data is still there; only the device type changed. The answer therefore depends
    // on the slot's type at the time of the call.
    host.dongleSlots[0].Type = DTYPE_CM11A;
    EXPECT_FALSE(button->HasIrTrigger()) << "an X10 device has no IR trigger";
}

// Macros ------------------------------------------------------------------------------------------------

namespace
{
class Macro : public Click
{
protected:
    // Macro step lists hold plain pointers, so the fixture owns the delay steps. Holding them
    // through unique_ptr keeps their addresses valid when the vector grows.
    CClickDelayUserButton* Delay(CTimeSpan seconds)
    {
        auto step = std::make_unique<CClickDelayUserButton>();
        step->SetDelay(seconds);
        m_delays.push_back(std::move(step));
        return m_delays.back().get();
    }

    std::vector<std::unique_ptr<CClickDelayUserButton>> m_delays;
};
} // namespace

TEST_F(Macro, DelayStepsPostponeTheStepsAfterThem)
{
    CUserButton* a = Button("A", ACTION_SEND);
    CUserButton* b = Button("B", ACTION_SEND);
    CUserButton* c = Button("C", ACTION_SEND_HOLD);
    CUserButton* macro = Button("M", ACTION_MACRO);
    // Delays add up along the list: A runs at 0, B is due at 5 and C at 5 + 10 = 15. The macro
    // itself never sleeps.
    macro->m_macroSteps.Add(a, 0);
    macro->m_macroSteps.Add(Delay(5), 0);
    macro->m_macroSteps.Add(b, CLICKCODE_NO_HOLD);
    macro->m_macroSteps.Add(Delay(10), 0);
    macro->m_macroSteps.Add(c, 0);

    // The macro's own code 8 is combined by OR with the code of a step, so B is scheduled with
    // both.
    EXPECT_EQ(macro->Click(0, 8, 0), 1);
    EXPECT_EQ(Sent(), QStringList{"A"}) << "A at once; B and C wait for the scheduler";
    EXPECT_EQ(driver.calls[0].holdOwner, nullptr);
    ASSERT_EQ(host.delayedClicks.size(), 2);
    const LPARAM self = reinterpret_cast<LPARAM>(macro);
    EXPECT_EQ(host.delayedClicks[0].object, b);
    EXPECT_EQ(host.delayedClicks[0].due, host.now + 5);
    EXPECT_EQ(host.delayedClicks[0].code, CLICKCODE_NO_HOLD | 8) << "the step's code with the macro's";
    EXPECT_EQ(host.delayedClicks[0].parameter, self);
    EXPECT_EQ(host.delayedClicks[1].object, c);
    EXPECT_EQ(host.delayedClicks[1].due, host.now + 15);
    EXPECT_EQ(host.delayedClicks[1].parameter, self) << "a hold step repeats while the macro button is held";
    // Two clicks were scheduled but the scheduler is woken only once, for the run as a whole.
    EXPECT_EQ(host.wakeups, QList<BOOL>{0});
    EXPECT_FALSE(macro->m_bMacroRunning);

    // The scheduler's click of C later: held by the macro button.
    AsClickable(host.delayedClicks[1].object)
        ->Click(CLICK_DIRECT, host.delayedClicks[1].code, host.delayedClicks[1].parameter);
    EXPECT_EQ(driver.calls.last().holdOwner, macro);
}

TEST_F(Macro, ImmediateStepsNeedNoWakeupAndEmptyMacroDoesNothing)
{
    CUserButton* macro = Button("M", ACTION_MACRO);
    EXPECT_EQ(macro->Click(0, 0, 0), 1);
    // Returning before the first key query also means that an empty macro does not swallow an
    // Escape press.
    EXPECT_EQ(keys.queries, 0) << "an empty macro does not even look at the keyboard";
    macro->m_macroSteps.Add(Button("A", ACTION_SEND), 0);
    macro->m_macroSteps.Add(Button("B", ACTION_SEND), 0);
    EXPECT_EQ(macro->Click(0, 0, 0), 1);
    EXPECT_EQ(Sent(), QStringList({"A", "B"}));
    EXPECT_TRUE(host.wakeups.isEmpty());
}

TEST_F(Macro, EscapeStopsAfterTheCurrentStepButAnEarlierPressDoesNot)
{
    CUserButton* macro = Button("M", ACTION_MACRO);
    CUserButton* b = Button("B", ACTION_SEND);
    macro->m_macroSteps.Add(Button("A", ACTION_SEND), 0);
    macro->m_macroSteps.Add(Delay(5), 0);
    macro->m_macroSteps.Add(b, 0);
    macro->m_macroSteps.Add(Button("C", ACTION_SEND), 0);
    macro->m_macroSteps.Add(Button("D", ACTION_SEND), 0);
    // Pressed before the run (read and discarded), up after A and the delay, down after B.
    keys.answers = {qint16(1), 0, 0, qint16(-0x8000)};

    // Being stopped by the user still counts as a successful click. C and D are neither sent nor
    // scheduled.
    EXPECT_EQ(macro->Click(0, 0, 0), 1);
    EXPECT_EQ(Sent(), QStringList{"A"});
    ASSERT_EQ(host.delayedClicks.size(), 1) << "a step already scheduled stays scheduled";
    EXPECT_EQ(host.delayedClicks[0].object, b);
    // The wakeup is sent even after an abort, because B is already scheduled and the scheduler has
    // to learn of it.
    EXPECT_EQ(host.wakeups, QList<BOOL>{0});
    ASSERT_EQ(host.statuses.size(), 2);
    EXPECT_EQ(host.statuses.last().text, "Macro Aborted!!");
    EXPECT_EQ(host.statuses.last().timeoutMs, 3000);
    EXPECT_FALSE(host.statuses.last().beep);
    EXPECT_FALSE(macro->m_bMacroRunning);
}

TEST_F(Macro, EscapePressedBetweenTwoQueriesAlsoAborts)
{
    CUserButton* macro = Button("M", ACTION_MACRO);
    for (const char* label : {"A", "B", "C"})
        macro->m_macroSteps.Add(Button(label, ACTION_SEND), 0);
    // The first answer is discarded before the run and the second follows A. The third, after B,
    // has only bit 0 set: the key is up again but was pressed meanwhile, so C is not sent.
    keys.answers = {0, 0, qint16(1)};
    macro->Click(0, 0, 0);
    EXPECT_EQ(Sent(), QStringList({"A", "B"}));
}

TEST_F(Macro, RunningMacroRefusesToRunAgainUntilItEnds)
{
    CUserButton* macro = Button("M", ACTION_MACRO);
    macro->m_macroSteps.Add(Button("A", ACTION_SEND), 0);
    // The macro is its own second step; without the running flag this would recurse without end.
    macro->m_macroSteps.Add(macro, 0);
    macro->m_macroSteps.Add(Button("B", ACTION_SEND), 0);
    int running = 0;
    // Sampling the flag from inside the key queries shows that it is set during the run, which
    // cannot be seen after Click returns.
    keys.onQuery = [&](int) { running += macro->m_bMacroRunning ? 1 : 0; };

    EXPECT_EQ(macro->Click(0, 0, 0), 1);
    EXPECT_EQ(Sent(), QStringList({"A", "B"})) << "the step naming the macro itself did nothing";
    EXPECT_GT(running, 0);
    EXPECT_EQ(macro->Click(0, 0, 0), 1) << "a finished macro runs again";
    EXPECT_EQ(Sent(), QStringList({"A", "B", "A", "B"}));
}

TEST_F(Macro, StepMacroRunsWholeWithItsOwnDelays)
{
    CUserButton* inner = Button("Inner", ACTION_MACRO);
    CUserButton* b = Button("B", ACTION_SEND);
    inner->m_macroSteps.Add(Button("A", ACTION_SEND), 0);
    inner->m_macroSteps.Add(Delay(5), 0);
    inner->m_macroSteps.Add(b, 0);
    CUserButton* outer = Button("Outer", ACTION_MACRO);
    outer->m_macroSteps.Add(inner, 0);
    outer->m_macroSteps.Add(Button("C", ACTION_SEND), 0);

    // The inner macro sends A and schedules B for 5 seconds later, then control returns and C goes
    // out at once. The delay is counted within the inner macro only.
    EXPECT_EQ(outer->Click(0, 0, 0), 1);
    EXPECT_EQ(Sent(), QStringList({"A", "C"})) << "the inner delay does not hold the outer steps";
    ASSERT_EQ(host.delayedClicks.size(), 1);
    EXPECT_EQ(host.delayedClicks[0].object, b);
    // The outer macro is passed down as the parameter, not the inner one, since it is the button
    // the user actually clicked.
    EXPECT_EQ(host.delayedClicks[0].parameter, reinterpret_cast<LPARAM>(outer));
}

TEST_F(Macro, StepsSkipTheSheetButNotTheirActivators)
{
    CUserButton* macro = Button("M", ACTION_MACRO);
    macro->m_macroSteps.Add(Button("A", ACTION_SEND), 0);
    // The open sheet would turn an ordinary click into a pick command. The step is sent all the
    // same, so steps are clicked directly too.
    host.sheetOpen = true;
    EXPECT_EQ(macro->Click(CLICK_DIRECT, 0, 0), 1);
    EXPECT_EQ(Sent(), QStringList{"A"});
    EXPECT_TRUE(host.commands.isEmpty());
}

// Run program and keyboard --------------------------------------------------------------------------------

TEST_F(Click, RunProgramStartsItWithItsArgumentsInItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("record.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and then renames it, so the polling below cannot find
    // a half-written out.txt.
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > out.tmp && mv out.tmp out.txt\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir("work"));
    // The script reports its folder with pwd, so the path is resolved first; a symbolic link in
    // the temporary path could otherwise make the texts differ.
    const QString work = QDir(dir.filePath("work")).canonicalPath();

    CUserButton* button = Button("Run", ACTION_RUN);
    button->m_keyAction.m_strProgram = script;
    // Quotes group words into one argument, while the semicolon and the dollar sign have to arrive
    // as ordinary characters: four arguments in all.
    button->m_keyAction.m_strArguments = "\"two words\" x;rm -rf $HOME";
    button->m_keyAction.m_strDirectory = work;
    EXPECT_EQ(button->Click(0, 0, 0), 1);

    QFile out(work + "/out.txt");
    QDeadlineTimer deadline(30000);
    // Click returns without waiting for the program, so the test polls for its output every 20 ms,
    // for at most 30 seconds.
    while (!out.exists() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the program did not run";
    EXPECT_EQ(QString::fromUtf8(out.readAll()), work + "\ntwo words\nx;rm\n-rf\n$HOME\n")
        << "arguments are a list; nothing goes through a shell";
}

TEST_F(Click, KeyboardActionGoesToTheKeystrokeEngine)
{
    CUserButton* button = Button("Keys", ACTION_KEYBOARD);
    EXPECT_EQ(button->Click(0, 0, 0), 1);
    EXPECT_TRUE(host.keyActions.isEmpty()) << "no program, no keys";

    button->m_keyAction.m_strProgram = "/opt/editor.desktop";
    // The mode starts as record so that the switch to play, checked below, must come from the
    // click.
    button->m_keyAction.m_nMode = KEYMODE_RECORD;
    host.keyEngine = 0;
    EXPECT_EQ(button->Click(0, 0, 0), 1) << "a full ring or no engine is not the click's failure";
    ASSERT_EQ(host.keyActions.size(), 1);
    // The engine gets the address of the button's own key action rather than a copy, so the
    // changes the click makes to it are visible on the button.
    EXPECT_EQ(host.keyActions[0], &button->m_keyAction);
    EXPECT_EQ(button->m_keyAction.m_nMode, KEYMODE_PLAY);
    EXPECT_EQ(button->m_keyAction.m_strExePath, "opener:/opt/editor.desktop");
}

// Threads ---------------------------------------------------------------------------------------------------

// A driver worker reads the pressed state and ends entries while the user presses and releases; the
// pending count comes back to 0. Run under ThreadSanitizer as well.
TEST_F(Click, PressedStateAndPendingCountAcrossTheWorkerThread)
{
    host.dongleSlots[0].pDriver = &queueDriver;
    CUserButton* button = Button("Vol+", ACTION_SEND_HOLD);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread worker([&] {
        CSignalSendQueue& queue = queueDriver.m_queue;
        // After stop is set the worker goes on until no entry is ready, so sends still queued at
        // that moment are ended as well.
        while (!stop.load() || queue.GetNextReadyDevice() >= 0) {
            const int i = queue.GetNextReadyDevice();
            CHoldOwner* owner = nullptr;
            // Peeking leaves the entry in the queue; it is finished only by DeviceSent. An empty
            // queue or a failed peek just yields and tries again.
            if (i < 0 || !queue.PeekSignal(i, &owner, nullptr, nullptr, nullptr, nullptr, nullptr)) {
                std::this_thread::yield();
                continue;
            }
            // The repeats are capped at three, so the worker moves on even while the button stays
            // pressed.
            for (int repeat = 0; repeat < 3 && queue.IsHoldOwnerPressed(i); ++repeat)
                CHoldOwner::IsPressed(owner);
            // This ends the entry and lowers the button's pending count, so it comes after the
            // last use of the owner.
            queue.DeviceSent(i, 0);
            ++sent;
        }
    });
    // Fewer presses than the ring holds, so no send ever waits for room.
    for (int i = 0; i < 90; ++i) {
        button->Press();
        button->Release();
    }
    // Set only after the last release, when all 90 sends are queued. The counts are read after
    // join, when the worker can no longer change them.
    stop = true;
    worker.join();
    EXPECT_EQ(sent.load(), 90);
    // Queuing raised the count and DeviceSent lowered it from the other thread; a lost update on
    // either side would leave it off zero.
    EXPECT_EQ(button->GetPendingSends(), 0);
    EXPECT_FALSE(CHoldOwner::IsPressed(button));
}
