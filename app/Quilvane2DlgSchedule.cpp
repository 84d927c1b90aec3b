// Timed clicks of the main window: the scheduler's view of the window, the macros' delay steps and the
// property sheet told of a changed schedule.
#include "app/Quilvane2Dlg.h"

#include "app/AppGlobals.h"
#include "app/ConfigurationStore.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/DelayButtons.h"
#include "panels/MainWindowMessages.h"
#include "panels/QuilvaneButton.h"
#include "platform/MessageLayer.h"

#include <QDateTime>
#include <QWidget>

namespace
{
// Gives the scheduler what it needs from the window: the current time, an ownership check, a
// wakeup timer and a way to queue button actions. Delay steps created here are kept in the
// configuration store's list.
constexpr WORD kEventCategoryTrigger = 3;
constexpr DWORD kEventIdTriggerFired = 0x102;
} // namespace

void CQuilvane2Dlg::SetWallClock(std::function<qint64()> now)
{
    m_wallClock = std::move(now);
}

qint64 CQuilvane2Dlg::CurrentTime()
{
    // Whole seconds since the epoch, so a clock set through SetWallClock must count in seconds
    // too; setting an empty function brings the system clock back.
    return m_wallClock ? m_wallClock() : QDateTime::currentSecsSinceEpoch();
}

BOOL CQuilvane2Dlg::IsButtonOwned(CObject* object)
{
    return ButtonHost().IsButtonOwned(object, 0);
}

// The action is posted, not run here, so the caller continues before the button acts; an object
// that is not clickable is dropped.
void CQuilvane2Dlg::PostRunButtonAction(WORD code, CObject* object)
{
    if (CQuilvaneButton* clickable = AsClickable(object))
        PostMessage(MessageTarget(), UM_RUN_BUTTON_ACTION, code, ClickableHandle(clickable));
}

void CQuilvane2Dlg::ReportTriggerFired(CUserButton* button)
{
    theApp.ReportAppEvent(kEventCategoryTrigger, kEventIdTriggerFired, CScheduler::TriggerFiredText(button));
}

void CQuilvane2Dlg::SetSchedulerTimer(UINT waitMs)
{
    // A wait of 0 stops the timer; it does not ask for an immediate wakeup.
    if (waitMs)
        SetTimer(TIMER_SCHEDULER, waitMs);
    else
        KillTimer(TIMER_SCHEDULER);
}

// Returns null when there is no store, so callers must check. The store's list holds the same step
// that is returned.
CClickDelayUserButton* CQuilvane2Dlg::CreateClickDelayButton(qint64 delaySeconds)
{
    if (!m_pStore)
        return nullptr;
    auto* step = new CClickDelayUserButton;
    step->SetDelay(delaySeconds);
    step->CreateButton(nullptr, QString(), BS_ICON, RECT{}, 0, -1, -1); // the delay icon
    m_pStore->GetClickDelayButtons().append(step);
    return step;
}

void CQuilvane2Dlg::OnScheduleChanged()
{
    // The wakeup is rescheduled before the sheet is told, and the message is sent rather than
    // posted, so the sheet has handled it on return.
    m_scheduler.ScheduleNextWakeup(0);
    if (g_pActivePropSheet) {
        if (CMessageTarget* sheet = FindMessageTarget(g_pActivePropSheet))
            SendMessage(sheet, UM_REFRESH_PROPERTIES);
    }
}
