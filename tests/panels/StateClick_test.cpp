// State buttons and state groups clicked through the real paths: activators, the device's sending and its
// power-on wait.
#include "ClickFixture.h"
#include "panels/StateGroup.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// Adds state groups to the click fixture. Both step signals carry a name as well as data, so the
// text of what was sent shows how far and which way round a group stepped.
class StateClick : public ClickFixture
{
protected:
    // n states, the first current, stepping with "N" and "P".
    CStateGroup* AddStates(int n)
    {
        // The group gets its device and window before any state is added. InitState() follows the
        // loop because it makes the first of the added states current.
        auto* group = new CStateGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, "Input", WS_BORDER, RECT{20, 20, 300, 60}, 0, 0);
        // The states stand in a row, 20 wide at a pitch of 30: state 0 spans 10 to 30, state 1
        // spans 40 to 60.
        for (int i = 0; i < n; ++i)
            group->AddButton(QString::number(i), 0, RECT{10 + 30 * i, 10, 30 + 30 * i, 30}, -1, -1, -1);
        group->InitState();
        group->m_sigShiftNext.SetData(QByteArray::fromHex("1020"), 0, 0, 1);
        group->m_sigShiftNext.SetName("N");
        group->m_sigShiftPrev.SetData(QByteArray::fromHex("3040"), 0, 0, 1);
        group->m_sigShiftPrev.SetName("P");
        return group;
    }
    // Gives null for an item that is not a state button. Callers use the result unchecked, so the
    // index must be below the n given to AddStates().
    static CStateButton* State(CStateGroup* group, int i) { return dynamic_cast<CStateButton*>(group->GetItemAt(i)); }
    // Returns the first state that is current, or -1 when none is. It stops there, so it would not
    // notice a second one.
    static int Current(CStateGroup* group)
    {
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            if (State(group, i)->IsCurrentState())
                return i;
        }
        return -1;
    }
    CUserButton* SendButton(const QString& label) { return Button(label, ACTION_SEND); }
    // Joined without a separator: "PPlay" is one step back followed by the send of "Play".
    QString SentText() const { return Sent().join(""); }
};

} // namespace

// Activators ------------------------------------------------------------------------------------------------

TEST_F(StateClick, ActivatorThatIsNotCurrentRefusesAndSaysSoOnlyInLearnMode)
{
    CStateGroup* power = AddStates(2);
    CUserButton* button = SendButton("Play");
    // State 0 is current after AddStates(), so an activator on state 1 is off until that state is
    // clicked.
    button->m_activators.Add(State(power, 1), 0);

    EXPECT_EQ(button->Click(0, 0, 0), 0);
    EXPECT_EQ(SentText(), "");
    EXPECT_TRUE(host.statuses.isEmpty()) << "outside Learn Mode a refusal is silent";

    host.learnMode = true;
    EXPECT_EQ(button->Click(0, 0, 0), 0);
    ASSERT_EQ(host.statuses.size(), 1);
    EXPECT_EQ(host.statuses[0].text, "Activator is OFF -- Command Ignored!");
    EXPECT_EQ(host.statuses[0].timeoutMs, 1000);
    EXPECT_TRUE(host.statuses[0].beep);

    // From 0 to 1 of two states is one step either way, and the tie goes back. This "P" is sent
    // before the "Play" of the next click.
    State(power, 1)->Click(0, 0, 0);
    host.statuses.clear();
    EXPECT_EQ(button->Click(0, 0, 0), 1) << "the activator is current now";
    EXPECT_EQ(SentText(), "PPlay") << "two states: equal ways round go back";
}

// The device's activators are tried first, then those of the group around a button. Each refusal
// has its own message, which tells the two apart in Learn Mode.
TEST_F(StateClick, DeviceAndGroupActivatorsComeFirst)
{
    host.learnMode = true;
    CStateGroup* power = AddStates(2);
    CUserButton* button = SendButton("Play");
    device.m_aActivators.Add(State(power, 1), 0);
    EXPECT_EQ(button->Click(0, 0, 0), 0);
    ASSERT_EQ(host.statuses.size(), 1);
    EXPECT_EQ(host.statuses[0].text, "Device is not active!");
    // CanAct(0) refuses as the click did but adds no message, so the count is still the one left
    // by the click.
    EXPECT_FALSE(device.CanAct(0));
    EXPECT_EQ(host.statuses.size(), 1) << "no message without the show flag";

    // The device's list must be empty again, or its refusal would hide the group's.
    device.m_aActivators.RemoveAll();
    CButtonGroup* group = AddGroup(device, "G");
    group->m_aActivators.Add(State(power, 1), 0);
    auto* inner = new CUserButton;
    inner->SetDevice(&device);
    group->AddChild(inner);
    inner->CreateButton(group, "In", 0, RECT{1, 1, 20, 20}, -1, -1, -1);
    inner->m_nAction = ACTION_SEND;
    EXPECT_EQ(inner->Click(0, 0, 0), 0);
    EXPECT_EQ(host.statuses.last().text, "Activator is OFF -- Command Ignored!");
    EXPECT_EQ(SentText(), "");
}

// The activator belongs to another group: state 2 of input needs state 1 of power. The refusal
// comes before the step, so neither the current state nor the sent text changes.
TEST_F(StateClick, StateWhoseActivatorsRefuseDoesNotBecomeCurrent)
{
    CStateGroup* power = AddStates(2);
    CStateGroup* input = AddStates(3);
    State(input, 2)->m_activators.Add(State(power, 1), 0);
    EXPECT_EQ(State(input, 2)->Click(0, 0, 0), 0);
    EXPECT_EQ(Current(input), 0);
    EXPECT_EQ(SentText(), "");
}

// Power-on and device waits ---------------------------------------------------------------------------------

TEST_F(StateClick, PowerOnStateStartsTheWaitAndLaterClicksAreReplayedAfterIt)
{
    CStateGroup* power = AddStates(2);
    CUserButton* play = SendButton("Play");
    // The click on this state goes through and sends its own step. The wait of 10 starts with it
    // and holds back only what is clicked later.
    device.m_pPowerOnButton = State(power, 1);
    device.m_tsPowerOnWait = 10;
    const qint64 t = host.now;

    EXPECT_EQ(State(power, 1)->Click(0, 0, 0), 1);
    EXPECT_EQ(SentText(), "P");
    EXPECT_TRUE(device.IsPowerOnWaitActive());
    // Three into a wait of ten: the click on "Play" returns 0 and sends nothing yet. At t + 10 the
    // wait ends and the held click is replayed.
    host.now = t + 3;
    EXPECT_EQ(play->Click(0, 0, 0), 0);
    EXPECT_EQ(SentText(), "P");
    host.now = t + 10;
    RunDue();
    EXPECT_FALSE(device.IsPowerOnWaitActive());
    EXPECT_EQ(SentText(), "PPlay");
}

TEST_F(StateClick, StateClickInsideAWaitChangesTheStateAtTheEndWithoutRunningItsActionAgain)
{
    CStateGroup* input = AddStates(3);
    // With a send as the state's own action, running it a second time at the end of the wait would
    // show as a second "Own".
    State(input, 1)->m_nAction = ACTION_SEND;
    State(input, 1)->m_sigCommand.SetName("Own");
    device.StartPowerOnWait(5, POWERWAIT_POWER_ON);

    EXPECT_EQ(State(input, 1)->Click(0, 0, 0), 0);
    EXPECT_EQ(Current(input), 0);
    host.now += 5;
    RunDue();
    RunDue();
    EXPECT_EQ(Current(input), 1);
    EXPECT_EQ(SentText(), "OwnN") << "its own send once, then the step";
}

// A state change made only to follow the appliance sends nothing, also when it happens in a wait: a state's
// own tracked click is not held back (its replay would be a shift that sends); a group's tracking click is held
// with its own code and tracks when it comes back.
TEST_F(StateClick, TrackedClicksInsideAWaitSendNothing)
{
    CStateGroup* input = AddStates(4);
    device.StartPowerOnWait(5, POWERWAIT_POWER_ON);

    EXPECT_EQ(State(input, 2)->Click(0, CLICKCODE_TRACK, 0), 1);
    EXPECT_EQ(Current(input), 2);
    EXPECT_EQ(input->Click(0, CLICKCODE_TRACK_NEXT, 0), 0);
    EXPECT_EQ(Current(input), 2) << "held until the wait ends";
    // The state's tracked click is missing from this list because it took effect at once. Only the
    // group's click waits, and it later moves the group from 2 to 3.
    EXPECT_EQ(host.delayedClicks.size(), 2) << "the wait's end marker and the group's click";

    host.now += 5;
    RunDue();
    RunDue();
    EXPECT_EQ(Current(input), 3);
    EXPECT_EQ(SentText(), "");
}

TEST_F(StateClick, SendingGroupClickInsideAWaitIsReplayedWithItsCode)
{
    CStateGroup* input = AddStates(4);
    device.StartPowerOnWait(5, POWERWAIT_POWER_ON);
    // One step back from state 0 of four wraps round to state 3, but only once the wait is over.
    EXPECT_EQ(input->Click(0, CLICKCODE_SHIFT_PREV, 0), 0);
    EXPECT_EQ(Current(input), 0);
    host.now += 5;
    RunDue();
    RunDue();
    EXPECT_EQ(Current(input), 3);
    EXPECT_EQ(SentText(), "P");
}

// The appliance's remote stepped it: the group steps as "[Track Next]" and "[Track Prev]" do, running the new
// state's own action but sending no step and starting no wait.
TEST_F(StateClick, ReceivedGroupTrackerRunsTheNewStatesActionAndSendsNoStep)
{
    CStateGroup* input = AddStates(3);
    // Every state sends "Own", so each tracked step leaves a trace, while an "N" or "P" in the
    // text would show that a step signal went out.
    for (int i = 0; i < 3; ++i) {
        State(input, i)->m_nAction = ACTION_SEND;
        State(input, i)->m_sigCommand.SetName("Own");
    }
    input->m_tsDeviceWait = 5;
    // Tracker 1 steps forward and 2 steps back: 0 to 1, back to 0, then round to 2. Three steps
    // run three own actions.
    input->ApplyTracker(1);
    EXPECT_EQ(Current(input), 1);
    input->ApplyTracker(2);
    input->ApplyTracker(2);
    EXPECT_EQ(Current(input), 2);
    EXPECT_EQ(SentText(), "OwnOwnOwn");
    EXPECT_FALSE(device.IsPowerOnWaitActive()) << "a tracked shift starts no device wait";
}

TEST_F(StateClick, DeviceWaitFollowsEverySendingShift)
{
    // From 0 to 1 of three states is one step forward against two back, hence a single "N".
    CStateGroup* input = AddStates(3);
    input->m_tsDeviceWait = 5;
    CUserButton* play = SendButton("Play");

    EXPECT_EQ(State(input, 1)->Click(0, 0, 0), 1);
    EXPECT_EQ(SentText(), "N");
    ASSERT_TRUE(device.IsPowerOnWaitActive());
    // The first delayed click is the marker that ends the wait, a button labelled "Device Wait"
    // that falls due 5 after the shift. The click on "Play" is held until then.
    EXPECT_EQ(host.delayedClicks[0].due, host.now + 5);
    EXPECT_EQ(dynamic_cast<CUserButton*>(host.delayedClicks[0].object)->m_strLabel, "Device Wait");
    EXPECT_EQ(play->Click(0, 0, 0), 0);
    host.now += 5;
    RunDue();
    EXPECT_EQ(SentText(), "NPlay");
}
