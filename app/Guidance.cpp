/*
 * Steps through the balloon tips as a state machine driven by events and a timer. OnEvent turns
 * user actions into learned bits and a new m_nStep, then usually restarts the timer; the timer's
 * event leads to Tick, which shows at most one tip and arms the timer again. A step of 0 breaks
 * that chain until an event sets it back to 1. The learned bits live in the global
 * g_dwGuidanceDone, not in the object.
 */
#include "app/Guidance.h"

#include "app/AppGlobals.h"
#include "platform/ResString.h"

namespace
{
constexpr UINT IDS_GUIDANCE_FIRST_TIP = 2185;

// The tips that need an object of the current panel; without one the step moves on.
bool NeedsPanelObject(int tip)
{
    return tip == 4 || tip == 5 || tip == 7 || tip == 8;
}
} // namespace

UINT CGuidance::TipStringId(int tip)
{
    // The string ids must stay consecutive: tip 1 is 2185 and tip 11 is 2195.
    return IDS_GUIDANCE_FIRST_TIP + UINT(tip - 1);
}

bool CGuidance::IsLearned(int tip)
{
    // Tip 1 is bit 0 and tip 11 bit 10, so all eleven together make kGuidanceAllLearned.
    return (g_dwGuidanceDone & (1u << (tip - 1))) != 0;
}

void CGuidance::Learn(int tip)
{
    g_dwGuidanceDone |= 1u << (tip - 1);
}

void CGuidance::HideBalloon()
{
    if (m_pBalloon)
        m_pBalloon->Hide(0);
}

void CGuidance::RestartTimer()
{
    // At step 0 no timer is started; one already running is stopped by the next Tick.
    if (m_nStep != 0)
        m_site.StartTimer(TIMER_GUIDANCE, kGuidanceTickMs);
}

void CGuidance::OnEvent(int event, int value)
{
    switch (event) {
    case GUIDE_SWITCH:
        if (value == 1) {
            m_nStep = 0;
            m_pBalloon.reset();
            return;
        }
        if (value == 2) {
            // Forgetting clears the bits only; the step stays, so paused tips remain paused.
            g_dwGuidanceDone = 0;
        } else {
            if (!m_pBalloon)
                m_pBalloon = m_site.CreateBalloon();
            // Someone already in Learn Mode needs no tip on entering it.
            if (m_site.IsLearnMode())
                Learn(1);
            m_nStep = 1;
            m_nShown = 0;
        }
        break;
    case GUIDE_LEARN_MODE:
    case GUIDE_DONGLE_SETUP:
        HideBalloon();
        // These two event numbers equal the tips they teach, 1 and 2, so renumbering the events
        // would mark the wrong tips.
        Learn(event);
        m_nStep = 1;
        break;
    case GUIDE_MENU:
        HideBalloon();
        if (value == 0) {
            m_nStep = 0;
            return;
        }
        // Values 2, 3 and 4: the device, group and button menus teach tips 3, 4 and 5.
        if (value >= 2 && value <= 4)
            Learn(value + 1);
        m_nStep = 1;
        break;
    case GUIDE_PROP_SHEET:
        if (value != 0)
            HideBalloon();
        if (value == 3)
            Learn(9);
        break;
    case GUIDE_MODAL:
        if (value == 1) {
            HideBalloon();
            m_nStep = 0;
        } else if (value == 0) {
            m_nStep = 1;
        }
        break;
    case GUIDE_SIGNAL_SETUP:
        Learn(10);
        break;
    case GUIDE_WINDOW:
        HideBalloon();
        if (value == 0 || value == 3) {
            m_nStep = 0;
            return;
        }
        if (value == 1 || value == 2)
            m_nStep = 1;
        break;
    case GUIDE_BUTTON_KIT:
        HideBalloon();
        if (value == 1)
            Learn(6);
        break;
    case GUIDE_CTRL_DRAG:
        HideBalloon();
        // The tips pause while the drag lasts; value 2, its end, resumes them from step 1.
        m_nStep = 0;
        if (value == 0 || value == 1) {
            Learn(value == 0 ? 7 : 8);
            return;
        }
        if (value == 2)
            m_nStep = 1;
        break;
    case GUIDE_TICK:
        Tick();
        return;
    default:
        break;
    }
    RestartTimer();
}

void CGuidance::Tick()
{
    // Each tick needs a fresh start of the timer, so a path that returns without RestartTimer ends
    // the ticking.
    m_site.StopTimer(TIMER_GUIDANCE);
    if (m_nStep == 0)
        return;
    if (!m_pBalloon) {
        m_nStep = 0;
        return;
    }
    // A tip showing, or a clicked one still closing: nothing new until it has gone.
    if (m_pBalloon->HasWindow()) {
        RestartTimer();
        return;
    }
    // WasClicked is asked first, so its mark is cleared even when the other conditions fail.
    if (m_pBalloon->WasClicked() && m_nStep > 1 && m_nShown != 0)
        Learn(m_nShown);
    while (m_nStep <= kGuidanceTipCount && IsLearned(m_nStep))
        ++m_nStep;
    // Tips 2 to 11 are about setup, which needs Learn Mode.
    if (m_nStep > 1 && !m_site.IsLearnMode()) {
        m_nStep = 0;
        return;
    }
    if (m_nStep > kGuidanceTipCount) {
        // After the last tip a new round begins at 1, unless all are learned; then the step
        // becomes 0 and RestartTimer does nothing.
        m_nStep = g_dwGuidanceDone == kGuidanceAllLearned ? 0 : 1;
        RestartTimer();
        return;
    }
    const int tip = m_nStep;
    const std::optional<GuidanceAnchor> anchor = m_site.TipAnchor(tip);
    if (anchor) {
        m_pBalloon->Show(LoadResString(TipStringId(tip)), anchor->point,
                         anchor->bClient ? m_site.MainWindow() : nullptr);
        m_nShown = tip;
    }
    // Tips 4, 5, 7 and 8 are skipped without an anchor, so they cannot hold up later ones. Tip 6
    // with a kit, 9 and 10 get one turn a round, and tip 11 counts as learned once its turn comes.
    // Other tips keep their step and return until learned.
    if (NeedsPanelObject(tip) && !anchor)
        ++m_nStep;
    else if ((tip == 6 && m_site.HasButtonKit()) || tip == 9 || tip == 10)
        ++m_nStep;
    else if (tip == kGuidanceTipCount)
        Learn(tip);
    RestartTimer();
}
