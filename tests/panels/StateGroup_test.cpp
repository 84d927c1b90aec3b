/*
 * Runs state groups and state buttons through clicks and received trackers, with FakeStateActions
 * recording what they ask for: signals sent, own actions, held clicks, shifts and waits. A test
 * builds a group with AddStates(), acts on it, then compares the current state and the step
 * signals sent with what it expects. The fake's settings decide whether activators refuse and
 * whether a power-on wait runs. Its lists go on growing during a test, so they are cleared where
 * only the latest act counts.
 */
#include "panels/StateGroup.h"

#include "PanelBuild.h"
#include "fakes/FakeStateActions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

QByteArray Timing(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Received codes long enough to be matched, each far from the others.
constexpr const char* kCodeA = "0a140a140a140a140a140a140a140a14";
constexpr const char* kCodeB = "5028502850285028502850285028502850";
constexpr const char* kCodeC = "1e781e781e781e781e781e781e781e78";

// All groups of a test go on the same device, so a loop over cases adds new groups beside those of
// earlier cases.
class StateGroupTest : public ::testing::Test
{
protected:
    // A state group of n states on the device, the first current, with the step signals asked for.
    CStateGroup* AddStates(int n, bool bNext = true, bool bPrev = true, const QString& label = "Input")
    {
        auto* group = new CStateGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, label, WS_BORDER, RECT{20, 20, 300, 60}, 0, 0);
        for (int i = 0; i < n; ++i)
            group->AddButton(QString::number(i), 0, RECT{10 + 30 * i, 10, 30 + 30 * i, 30}, -1, -1, -1);
        group->InitState();
        // A step signal that is not asked for stays without data, and the group then treats that
        // direction as not available.
        if (bNext)
            group->m_sigShiftNext.SetData(Timing("1020"), 0, 0, 1);
        if (bPrev)
            group->m_sigShiftPrev.SetData(Timing("3040"), 0, 0, 1);
        return group;
    }
    static CStateButton* State(CStateGroup* group, int i) { return dynamic_cast<CStateButton*>(group->GetItemAt(i)); }
    // Looks at all the states instead of stopping at the first hit, so a second current state
    // fails the test. The result is -1 when none is current.
    static int Current(CStateGroup* group)
    {
        int current = -1;
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            if (State(group, i)->IsCurrentState()) {
                EXPECT_EQ(current, -1) << "exactly one state is current";
                current = i;
            }
        }
        return current;
    }
    // The step signals sent, as N and P.
    QString Sent(CStateGroup* group) const
    {
        QString text;
        // Signals are told apart by address, not by content. A signal that is not one of this
        // group's two step signals, such as another group's, shows as "?".
        for (CIRSignal* signal : actions.sent)
            text += signal == &group->m_sigShiftNext ? 'N' : signal == &group->m_sigShiftPrev ? 'P' : '?';
        return text;
    }

    // Members are destroyed in reverse order, so the device and its groups go first, while the
    // fake and the host still exist.
    PanelHost host;
    FakeStateActions actions;
    CIRDevice device;
};

} // namespace

TEST_F(StateGroupTest, ClickingAStateSendsTheStepSignalTheShorterWayRound)
{
    // With both signals the shorter way wins: from 6 to 1 of eight is 3 forward against 5 back, so
    // "NNN". With only the backward signal, 0 to 1 of four takes three steps back. With neither,
    // nothing is sent, yet the state still changes.
    const struct {
        int n;
        int from;
        int to;
        bool bNext;
        bool bPrev;
        const char* sent;
    } cases[] = {
        {4, 0, 3, true, true, "P"},    {4, 0, 2, true, true, "PP"},   // equal distances go back
        {4, 0, 1, true, true, "N"},    {4, 0, 3, true, false, "NNN"}, // only forward: all the way forward
        {4, 0, 1, false, true, "PPP"}, {4, 2, 0, true, true, "PP"},   {4, 3, 0, true, true, "N"},
        {8, 6, 1, true, true, "NNN"},  {2, 0, 1, true, true, "P"},    {4, 0, 2, false, false, ""},
        {3, 1, 1, true, true, ""}, // the current state changes nothing
    };
    for (const auto& c : cases) {
        CStateGroup* group = AddStates(c.n, c.bNext, c.bPrev);
        // The old current state is cleared before the new one is set. The other way round, a case
        // that starts from 0 would end with no current state.
        State(group, 0)->SetCurrentState(0);
        State(group, c.from)->SetCurrentState(1);
        actions.sent.clear();
        actions.actions.clear();
        EXPECT_EQ(State(group, c.to)->Click(0, 0, 0), 1);
        EXPECT_EQ(Sent(group), c.sent) << c.n << " states from " << c.from << " to " << c.to;
        EXPECT_EQ(Current(group), c.to);
        // Holds for each case, also when the clicked state is current already or the group has no
        // step signal.
        ASSERT_EQ(actions.actions.size(), 1) << "the state's own action runs first";
        EXPECT_EQ(actions.actions[0].button, State(group, c.to));
    }
}

TEST_F(StateGroupTest, TrackingMovesTheStateWithoutSending)
{
    CStateGroup* group = AddStates(4);
    EXPECT_EQ(State(group, 2)->Click(0, CLICKCODE_TRACK, 0), 1) << "Ctrl+Shift+click";
    EXPECT_EQ(Current(group), 2);
    // The group's tracking clicks go on from state 2: forward to 3, forward round to 0, then back
    // to 3.
    EXPECT_EQ(group->Click(0, CLICKCODE_TRACK_NEXT, 0), 1);
    EXPECT_EQ(Current(group), 3);
    EXPECT_EQ(group->Click(0, CLICKCODE_TRACK_NEXT, 0), 1);
    EXPECT_EQ(Current(group), 0) << "round the cycle";
    EXPECT_EQ(group->Click(0, CLICKCODE_TRACK_PREV, 0), 1);
    EXPECT_EQ(Current(group), 3);
    EXPECT_EQ(Sent(group), "");
    EXPECT_TRUE(actions.shifts.isEmpty());
    // One entry comes from the click on the state and three from the group's clicks, so entry 1
    // belongs to the first group step, the one to state 3.
    ASSERT_EQ(actions.actions.size(), 4) << "the stepped-to state's own action still runs";
    EXPECT_EQ(actions.actions[1].button, State(group, 3));
    EXPECT_EQ(actions.actions[1].code, CLICKCODE_TRACK);
}

TEST_F(StateGroupTest, GroupClickCodesStepAndSend)
{
    CStateGroup* group = AddStates(4);
    // The cases share one group, so each starts where the one before ended: 0, 1, 2, 1, 0, 3. The
    // last two codes, 5 and 0x20, neither move the group nor send, though the click still returns
    // 1.
    const struct {
        WORD code;
        int current;
        const char* sent;
    } cases[] = {{0, 1, "N"}, {2, 2, "N"}, {0x10, 1, "P"}, {0x12, 0, "P"}, {0x11, 3, "P"}, {5, 3, ""}, {0x20, 3, ""}};
    for (const auto& c : cases) {
        actions.sent.clear();
        EXPECT_EQ(group->Click(0, c.code, 0), 1);
        EXPECT_EQ(Current(group), c.current) << "code " << c.code;
        EXPECT_EQ(Sent(group), c.sent) << "code " << c.code;
    }
}

TEST_F(StateGroupTest, ReceivedTrackersMoveTheStateWithoutSending)
{
    CStateGroup* group = AddStates(4);
    group->m_sigTrackNext.SetData(Timing(kCodeA), 0, 0, 1);
    group->m_sigTrackPrev.SetData(Timing(kCodeB), 0, 0, 1);
    CIRSignal received;
    received.SetData(Timing(kCodeB), 0, 0, 1);
    // The match result is the number ApplyTracker() takes: 1 for the forward tracker, 2 for the
    // backward one, which goes from state 0 round to 3.
    ASSERT_EQ(group->MatchTracker(&received), 2);
    group->ApplyTracker(2);
    EXPECT_EQ(Current(group), 3);
    received.SetData(Timing(kCodeA), 0, 0, 1);
    ASSERT_EQ(group->MatchTracker(&received), 1);
    group->ApplyTracker(1);
    EXPECT_EQ(Current(group), 0);
    EXPECT_EQ(Sent(group), "");

    // A state's own tracker makes it current without its action.
    State(group, 2)->m_sigTracker.SetData(Timing(kCodeC), 0, 0, 1);
    received.SetData(Timing(kCodeC), 0, 0, 1);
    // The group's trackers above ran the own actions of the states they reached. Without clearing
    // them, the check that a state's own tracker runs none would fail.
    actions.actions.clear();
    EXPECT_TRUE(State(group, 2)->MatchTracker(&received));
    EXPECT_FALSE(State(group, 1)->MatchTracker(&received));
    State(group, 2)->ApplyTracker(1);
    EXPECT_EQ(Current(group), 2);
    EXPECT_TRUE(actions.actions.isEmpty());
    EXPECT_EQ(Sent(group), "");
}

// The group's trackers step as "[Track Next]" and "[Track Prev]" do: the new state's own action runs and nothing
// is sent; a pending cluster member only becomes the active one; a tracking click on the group waits for the
// end of the device's power-on wait with its own code, while a received tracker moves the state at once (held
// back, the state's click would come back as a shift that sends).
TEST_F(StateGroupTest, TrackersStepAsTheTrackClicksDo)
{
    enum How { ReceivedNext, ReceivedPrev, TrackNextClick, TrackPrevClick };
    const struct {
        const char* what;
        How how;
        bool pending;
        bool powerOnWait;
        int current;          // from state 1 of 4
        QList<WORD> deferred; // codes of the clicks held back
    } cases[] = {
        {"received next", ReceivedNext, false, false, 2, {}},
        {"received previous", ReceivedPrev, false, false, 0, {}},
        {"received next by a pending member", ReceivedNext, true, false, 1, {}},
        {"received previous by a pending member", ReceivedPrev, true, false, 1, {}},
        {"[Track Next] to a pending member", TrackNextClick, true, false, 1, {}},
        {"[Track Next] behind a power-on wait", TrackNextClick, false, true, 1, {CLICKCODE_TRACK_NEXT}},
        {"[Track Prev] behind a power-on wait", TrackPrevClick, false, true, 1, {CLICKCODE_TRACK_PREV}},
        {"received next behind a power-on wait", ReceivedNext, false, true, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStateGroup* group = AddStates(4);
        CStateGroup* other = AddStates(4);
        // Both groups list each other, so that the one that becomes active can mark the other as
        // pending.
        group->m_aClusters.Add(other, 0);
        other->m_aClusters.Add(group, 0);
        group->m_bClusterPending = c.pending;
        // Every case starts from state 1, which leaves room for a step either way without
        // wrapping. The lists are cleared after this, so they hold only what the step itself
        // causes.
        State(group, 0)->SetCurrentState(0);
        State(group, 1)->SetCurrentState(1);
        actions.actions.clear();
        actions.deferred.clear();
        actions.sent.clear();
        // Set for each case, so a wait from an earlier case does not carry over.
        actions.powerOnWaitRuns = c.powerOnWait;
        switch (c.how) {
        case ReceivedNext:
        case ReceivedPrev:
            group->ApplyTracker(c.how == ReceivedNext ? 1 : 2);
            break;
        case TrackNextClick:
        case TrackPrevClick:
            group->Click(0, c.how == TrackNextClick ? CLICKCODE_TRACK_NEXT : CLICKCODE_TRACK_PREV, 0);
            break;
        }
        EXPECT_EQ(Current(group), c.current);
        EXPECT_EQ(Sent(group), "");
        QList<WORD> deferred;
        for (const FakeStateActions::Action& held : actions.deferred)
            deferred.append(held.code);
        EXPECT_EQ(deferred, c.deferred);
        // State 1 still being current means that the step was used up by making a pending member
        // active, or was held back by the wait. In both cases no own action may run.
        if (c.current != 1) {
            ASSERT_EQ(actions.actions.size(), 1) << "the new state's own action";
            EXPECT_EQ(actions.actions[0].button, State(group, c.current));
            EXPECT_EQ(actions.actions[0].code, CLICKCODE_TRACK);
        } else {
            EXPECT_TRUE(actions.actions.isEmpty());
        }
        EXPECT_FALSE(group->m_bClusterPending);
        // A pending member hands its flag to the other group when it becomes active. Where none
        // was pending, both flags stay off.
        EXPECT_EQ(bool(other->m_bClusterPending), c.pending) << "the other member waits once this one is active";
    }
}

TEST_F(StateGroupTest, RefusedOrDeferredStatesDoNotBecomeCurrent)
{
    CStateGroup* group = AddStates(3);
    // The refusal is set for this one state, so the click returns 0 and the group stays at state
    // 0.
    actions.refusing.insert(State(group, 1));
    EXPECT_EQ(State(group, 1)->Click(0, 0, 0), 0);
    EXPECT_EQ(Current(group), 0);

    actions.powerOnWaitRuns = true;
    EXPECT_EQ(State(group, 2)->Click(0, 0, 0), 0);
    EXPECT_EQ(Current(group), 0);
    ASSERT_EQ(actions.deferred.size(), 1);
    EXPECT_EQ(actions.deferred[0].button, State(group, 2));
    // The held click carries a code of its own in place of the 0 it was made with, unlike a
    // group's tracking click, which keeps its code.
    EXPECT_EQ(actions.deferred[0].code, CLICKCODE_IGNORE) << "at the wait's end only the state changes";
    EXPECT_EQ(Sent(group), "");

    // The wait is switched off as well, so the group's refusal is the only thing left that can
    // stop the state from becoming current.
    actions.groupsAct = false;
    actions.powerOnWaitRuns = false;
    State(group, 2)->Click(0, 0, 0);
    EXPECT_EQ(Current(group), 0) << "the group's activators refuse";
}

TEST_F(StateGroupTest, AStateOutsideAStateGroupRunsItsActionAndReturns0)
{
    // The state is added straight to the device, with no state group around it. Its own action
    // runs, but there is nothing to shift, and that is what the 0 reports.
    auto* state = new CStateButton;
    state->SetDevice(&device);
    device.AddItem(state);
    state->CreateButton(&device, "Lost", 0, RECT{0, 0, 20, 20}, -1, -1, -1);
    EXPECT_EQ(state->Click(0, 0, 0), 0);
    EXPECT_EQ(actions.actions.size(), 1);
}

TEST_F(StateGroupTest, AClusterSwitchesTheSharedSelectorFirst)
{
    CStateGroup* a = AddStates(4);
    CStateGroup* b = AddStates(4);
    a->m_aClusters.Add(b, 0);
    b->m_aClusters.Add(a, 0);
    // Group b starts as the pending member, so a command to it has to select it first.
    b->m_bClusterPending = 1;

    State(b, 2)->Click(0, 0, 0);
    // The first "N" is b's own forward signal used as the selecting step and does not count
    // towards the shift. From 0 to 2 of four is a tie, which goes back twice.
    EXPECT_EQ(Sent(b), "NPP") << "one selecting step, then the shift";
    EXPECT_FALSE(b->m_bClusterPending);
    EXPECT_TRUE(a->m_bClusterPending);
    EXPECT_EQ(Current(b), 2);

    actions.sent.clear();
    // Code 0 would normally step forward and send. Because the click on b left a pending, it only
    // swaps the two flags and still returns 1.
    EXPECT_EQ(a->Click(0, 0, 0), 1);
    EXPECT_EQ(Current(a), 0) << "a command to a pending member only makes it active";
    EXPECT_EQ(Sent(a), "");
    EXPECT_FALSE(a->m_bClusterPending);
    EXPECT_TRUE(b->m_bClusterPending);
}

TEST_F(StateGroupTest, ASendingShiftStartsTheDeviceWaitAndATrackedOneDoesNot)
{
    CStateGroup* group = AddStates(4);
    group->m_tsDeviceWait = 5;
    State(group, 1)->Click(0, 0, 0);
    // The wait asked for is the group's own m_tsDeviceWait, and the shift is recorded with the
    // state it led to.
    EXPECT_EQ(actions.waits, (QList<CTimeSpan>{5}));
    EXPECT_EQ(actions.shifts, (QList<CUserButton*>{State(group, 1)}));
    State(group, 2)->Click(0, CLICKCODE_TRACK, 0);
    // Still one of each: the tracked click to state 2 adds neither a wait nor a shift.
    EXPECT_EQ(actions.waits.size(), 1);
    EXPECT_EQ(actions.shifts.size(), 1);
}

TEST_F(StateGroupTest, ClickCodesAreNamedByTheirLowBitsAndPrevBit)
{
    CStateGroup* group = AddStates(2);
    // Both low bits together mean tracking, and 0x10 means backwards. So 0x11, with only one low
    // bit, is still a shift, and the 0x20 in 0x33 changes nothing.
    const struct {
        WORD code;
        const char* name;
    } cases[] = {{0, "[Shift Next]"},    {2, "[Shift Next]"},    {3, "[Track Next]"},   {0x10, "[Shift Prev]"},
                 {0x11, "[Shift Prev]"}, {0x13, "[Track Prev]"}, {0x33, "[Track Prev]"}};
    for (const auto& c : cases) {
        QString name;
        const int length = group->GetSignalName(c.code, name);
        EXPECT_EQ(length, int(name.size()));
        EXPECT_EQ(name, c.name) << c.code;
    }
    // Only these codes survive the way to a name and back. Code 2 is also named "[Shift Next]",
    // but that name gives 0.
    for (const WORD code : {WORD(0), WORD(3), WORD(0x10), WORD(0x13)}) {
        QString name;
        group->GetSignalName(code, name);
        EXPECT_EQ(group->GetSignalCode(name), code) << name.toStdString();
    }
    // A state knows "[Track]" but not the names of its group's steps, for which it returns 0.
    EXPECT_EQ(State(group, 0)->GetSignalCode("[Track]"), CLICKCODE_TRACK);
    EXPECT_EQ(State(group, 0)->GetSignalCode("[Shift Next]"), 0);
}

TEST_F(StateGroupTest, StatusTextsOfTrackersAndDescriptionsOfStepSignals)
{
    CStateGroup* group = AddStates(2, true, false);
    group->m_sigShiftNext.SetName("Input+");
    group->m_sigTrackPrev.SetData(Timing("0102"), 0, 0, 1);
    // The same number picks different signals in the two calls. For the status text 1 and 2 are
    // the forward and backward trackers, and 3 is out of range. For the description they are the
    // step signals, so 1 gives "Input+" although the forward tracker is not defined.
    EXPECT_EQ(group->GetSignalStatusText(1), "NOT DEFINED");
    EXPECT_EQ(group->GetSignalStatusText(2), "DEFINED");
    EXPECT_EQ(group->GetSignalStatusText(3), "<error>");
    QString out;
    EXPECT_TRUE(group->GetSignalDescription(out, 1));
    EXPECT_EQ(out, "Input+");
    EXPECT_FALSE(group->GetSignalDescription(out, 2));
    EXPECT_FALSE(group->HasTracker(1));
    EXPECT_TRUE(group->HasTracker(2));
}
