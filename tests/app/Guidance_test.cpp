#include "app/AppGlobals.h"
#include "app/BalloonHelp.h"
#include "app/Guidance.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// The balloon as the state machine sees it; the anchor's x is the tip's number (see CFakeSite).
struct BalloonState {
    int showing = 0;      // the tip on screen, 0 none
    bool window = false;  // the window exists (showing, or closing after a click)
    bool clicked = false; // not yet asked for
    int shows = 0;
};

class CFakeBalloon : public IGuidanceBalloon
{
public:
    explicit CFakeBalloon(BalloonState& state) : m_state(state) {}
    void Show(const QString&, QPoint anchor, QWidget*) override
    {
        m_state.showing = anchor.x();
        m_state.window = true;
        ++m_state.shows;
    }
    void Hide(int) override
    {
        m_state.showing = 0;
        m_state.window = false;
    }
    bool WasClicked() override { return std::exchange(m_state.clicked, false); }
    bool HasWindow() const override { return m_state.window; }

private:
    BalloonState& m_state;
};

class CFakeSite : public IGuidanceSite
{
public:
    std::unique_ptr<IGuidanceBalloon> CreateBalloon() override
    {
        ++balloonsMade;
        return std::make_unique<CFakeBalloon>(balloon);
    }
    bool IsLearnMode() const override { return learnMode; }
    void StartTimer(UINT id, int ms) override
    {
        EXPECT_EQ(id, TIMER_GUIDANCE);
        EXPECT_EQ(ms, kGuidanceTickMs);
        timerStarted = true;
    }
    void StopTimer(UINT) override {}
    std::optional<GuidanceAnchor> TipAnchor(int tip) override
    {
        if (missing.contains(tip))
            return std::nullopt;
        return GuidanceAnchor{{tip, 0}, tip == 1};
    }
    bool HasButtonKit() const override { return buttonKit; }
    QWidget* MainWindow() const override { return nullptr; }

    BalloonState balloon;
    bool learnMode = true;
    bool timerStarted = false;
    bool buttonKit = true;
    QSet<int> missing; // tips whose screen element is not there
    int balloonsMade = 0;
};

enum Op { EVENT, TICK, CLICK, CLOSED, LEARN_MODE_OFF };

// One thing the user or the timer does, and what must hold afterwards.
struct Row {
    Op op;
    int event;
    int value;
    int step;    // g_nGuidanceStep
    int showing; // the tip on the balloon, 0 none
    bool timer;  // the guidance timer was started (again) by it
};

// Switching on: first the learned tips are forgotten, then the tips start.
constexpr Row On1 = {EVENT, GUIDE_SWITCH, 2, 0, 0, false};
constexpr Row On = {EVENT, GUIDE_SWITCH, 0, 1, 0, true};

struct Scenario {
    const char* name;
    bool learnMode;
    QSet<int> missing;
    DWORD learnedBefore;
    std::vector<Row> rows;
    DWORD learnedAfter;
};

class GuidanceScenario : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override { g_dwGuidanceDone = 0; }
    void TearDown() override { g_dwGuidanceDone = 0; }
};

TEST_P(GuidanceScenario, DrivesTheBalloon)
{
    const Scenario& s = GetParam();
    CFakeSite site;
    site.learnMode = s.learnMode;
    site.missing = s.missing;
    CGuidance guidance(site);
    g_dwGuidanceDone = s.learnedBefore;
    int n = 0;
    for (const Row& row : s.rows) {
        ++n;
        site.timerStarted = false;
        switch (row.op) {
        case EVENT:
            guidance.OnEvent(row.event, row.value);
            break;
        case TICK:
            guidance.OnEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
            break;
        case CLICK: // hides the balloon; its window goes later
            site.balloon.clicked = true;
            site.balloon.showing = 0;
            break;
        case CLOSED:
            site.balloon.showing = 0;
            site.balloon.window = false;
            break;
        case LEARN_MODE_OFF:
            site.learnMode = false;
            break;
        }
        EXPECT_EQ(guidance.Step(), row.step) << "row " << n;
        EXPECT_EQ(site.balloon.showing, row.showing) << "row " << n;
        EXPECT_EQ(site.timerStarted, row.timer) << "row " << n;
    }
    EXPECT_EQ(g_dwGuidanceDone, s.learnedAfter);
}

// clang-format off
const Scenario kScenarios[] = {
    {"OutsideLearnModeOnlyTipOneShowsUntilLearnModeIsUsed", false, {}, 0, {
        On1, On,
        {TICK, 0, 0, 1, 1, true},
        {TICK, 0, 0, 1, 1, true},                // still showing: nothing new
        {CLICK, 0, 0, 1, 0, false},
        {CLOSED, 0, 0, 1, 0, false},
        {TICK, 0, 0, 1, 1, true},                // a clicked tip 1 is not learned
        {EVENT, GUIDE_LEARN_MODE, 1, 1, 0, true},
        {TICK, 0, 0, 0, 0, false},               // tip 2 wants Learn Mode, which the test left off
    }, 0x1},
    {"ClickedTipIsLearnedOnceClosedAndTheNextFollows", true, {}, 0, {
        On,                                      // switching on in Learn Mode learns tip 1
        {TICK, 0, 0, 2, 2, true},
        {CLICK, 0, 0, 2, 0, false},
        {TICK, 0, 0, 2, 0, true},                // the clicked balloon still closes
        {CLOSED, 0, 0, 2, 0, false},
        {TICK, 0, 0, 3, 3, true},
    }, 0x3},
    {"PanelWithoutGroupsSkipsToTheButtonTip", true, {4}, 0x7, {
        On,
        {TICK, 0, 0, 5, 0, true},                // tip 4 has nothing to point at
        {TICK, 0, 0, 5, 5, true},
        {CLOSED, 0, 0, 5, 0, false},
        {EVENT, GUIDE_MENU, 4, 1, 0, true},      // a button's menu closed
        {TICK, 0, 0, 5, 0, true},                // tip 4 again; tip 5 is skipped at the next tick
        {TICK, 0, 0, 7, 6, true},                // the kit tip moves on after its try
    }, 0x17},
    {"SwitchingOffAndOnForgetsLearnedTips", true, {}, 0x7FF, {
        {EVENT, GUIDE_SWITCH, 1, 0, 0, false},
        On1, On,
        {TICK, 0, 0, 2, 2, true},
    }, 0x1},
    {"MinimisedWindowShowsNothingUntilRestored", true, {}, 0x1, {
        On,
        {TICK, 0, 0, 2, 2, true},
        {EVENT, GUIDE_WINDOW, 0, 0, 0, false},
        {TICK, 0, 0, 0, 0, false},
        {EVENT, GUIDE_WINDOW, 1, 1, 0, true},
        {TICK, 0, 0, 2, 2, true},
    }, 0x1},
    {"PausesAndResumes", true, {}, 0x1, {
        On,
        {EVENT, GUIDE_MODAL, 1, 0, 0, false},
        {EVENT, GUIDE_MODAL, 0, 1, 0, true},
        {EVENT, GUIDE_MENU, 0, 0, 0, false},     // a context menu opens
        {EVENT, GUIDE_MENU, 1, 1, 0, true},      // the system menu
        {EVENT, GUIDE_WINDOW, 3, 0, 0, false},
        {EVENT, GUIDE_WINDOW, 2, 1, 0, true},
        {EVENT, GUIDE_CTRL_DRAG, 0, 0, 0, false},
        {EVENT, GUIDE_CTRL_DRAG, 2, 1, 0, true},
        {EVENT, GUIDE_CTRL_DRAG, 1, 0, 0, false},
    }, 0xC1},
    {"LearningEventsMarkTheirTips", true, {}, 0, {
        {EVENT, GUIDE_DONGLE_SETUP, 1, 1, 0, true},
        {EVENT, GUIDE_MENU, 2, 1, 0, true},
        {EVENT, GUIDE_MENU, 3, 1, 0, true},
        {EVENT, GUIDE_BUTTON_KIT, 1, 1, 0, true},
        {EVENT, GUIDE_BUTTON_KIT, 0, 1, 0, true},
        {EVENT, GUIDE_PROP_SHEET, 3, 1, 0, true},
        {EVENT, GUIDE_SIGNAL_SETUP, 1, 1, 0, true},
        {TICK, 0, 0, 0, 0, false},               // no balloon: guidance is off
    }, 0x32E},
    {"LeavingLearnModePausesTheSetupTips", true, {}, 0x1, {
        On,
        {TICK, 0, 0, 2, 2, true},
        {EVENT, GUIDE_PROP_SHEET, 2, 2, 0, true},
        {LEARN_MODE_OFF, 0, 0, 2, 0, false},
        {TICK, 0, 0, 0, 0, false},
    }, 0x1},
    {"SheetTipsMoveOnAfterOneTry", true, {9, 10}, 0xFF, {
        On,
        {TICK, 0, 0, 10, 0, true},               // no sheet open
        {TICK, 0, 0, 11, 0, true},
        {TICK, 0, 0, 11, 11, true},              // the last tip is learned when reached
        {CLOSED, 0, 0, 11, 0, false},
        {TICK, 0, 0, 1, 0, true},                // tips 9 and 10 are still to learn
        {TICK, 0, 0, 10, 0, true},
    }, 0x4FF},
    {"AllLearnedEndsTheTips", true, {}, 0x3FF, {
        On,
        {TICK, 0, 0, 11, 11, true},
        {CLOSED, 0, 0, 11, 0, false},
        {TICK, 0, 0, 0, 0, false},
    }, 0x7FF},
    {"KitTipMovesOnWhileASheetHidesIt", true, {6}, 0x1F, {
        On,
        {TICK, 0, 0, 7, 0, true},
        {TICK, 0, 0, 7, 7, true},
    }, 0x1F},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Guidance, GuidanceScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Guidance, BalloonIsMadeOnceAndDroppedWhenSwitchedOff)
{
    CFakeSite site;
    CGuidance guidance(site);
    guidance.OnEvent(GUIDE_SWITCH, 0);
    guidance.OnEvent(GUIDE_SWITCH, 0);
    EXPECT_EQ(site.balloonsMade, 1);
    EXPECT_NE(guidance.Balloon(), nullptr);
    guidance.OnEvent(GUIDE_SWITCH, 1);
    EXPECT_EQ(guidance.Balloon(), nullptr);
    g_dwGuidanceDone = 0;
}

TEST(Guidance, KitTipStaysWithoutTheKit)
{
    CFakeSite site;
    site.buttonKit = false;
    site.missing = {6};
    CGuidance guidance(site);
    g_dwGuidanceDone = 0x1F;
    guidance.OnEvent(GUIDE_SWITCH, 0);
    guidance.OnEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
    guidance.OnEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
    EXPECT_EQ(guidance.Step(), 6);
    EXPECT_EQ(site.balloon.shows, 0);
    g_dwGuidanceDone = 0;
}

// The balloon on the screen: its pointer at the anchor, no focus taken, a click hides it and is reported once.
TEST(BalloonHelp, PointsAtTheAnchorAndReportsAClickOnce)
{
    CBalloonHelp balloon;
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    balloon.Show(QStringLiteral("Two\nlines"), QPoint(20, 30), &owner);
    QWidget* wnd = balloon.Window();
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(wnd->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(wnd->windowType(), Qt::ToolTip);
    EXPECT_EQ(wnd->pos() + static_cast<CBalloonWindow*>(wnd)->PointerTip(), owner.mapToGlobal(QPoint(20, 30)));
    EXPECT_FALSE(wnd->hasFocus());

    balloon.Show(QStringLiteral("Another"), QPoint(5, 5), nullptr);
    EXPECT_NE(balloon.Window(), nullptr);
    EXPECT_EQ(balloon.Window()->pos() + static_cast<CBalloonWindow*>(balloon.Window())->PointerTip(), QPoint(5, 5));

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), QPointF(20, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(balloon.Window(), &press);
    EXPECT_TRUE(balloon.HasWindow()) << "the clicked balloon closes later";
    EXPECT_FALSE(balloon.Window()->isVisible());
    EXPECT_TRUE(balloon.WasClicked());
    EXPECT_FALSE(balloon.WasClicked());

    balloon.Hide(0);
    EXPECT_FALSE(balloon.HasWindow());
}

} // namespace
