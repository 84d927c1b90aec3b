#include "app/Quilvane2Dlg.h"

#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/MainWindowMessages.h"
#include "panels/QuilvaneButton.h"
#include "platform/MessageLayer.h"

#include <QDateTime>

namespace
{
constexpr WORD kEventCategoryTrigger = 3;
constexpr DWORD kEventIdTriggerFired = 0x102;
} // namespace

qint64 CQuilvane2Dlg::CurrentTime()
{
    return QDateTime::currentSecsSinceEpoch();
}

BOOL CQuilvane2Dlg::IsButtonOwned(CObject* object)
{
    return ButtonHost().IsButtonOwned(object, 0);
}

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
    if (waitMs)
        SetTimer(TIMER_SCHEDULER, waitMs);
    else
        KillTimer(TIMER_SCHEDULER);
}
