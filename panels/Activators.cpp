#include "panels/Activators.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "platform/ResString.h"

BOOL ActivatorsAllow(const CUserButtonArray&)
{
    return 1;
}

BOOL OwnActivatorsAllow(const CUserButtonArray& activators, BOOL bShowMessage, UINT messageId)
{
    if (ActivatorsAllow(activators))
        return 1;
    CButtonHost& host = ButtonHost();
    if (bShowMessage && host.IsLearnMode())
        host.ShowStatusMessage(LoadResString(messageId), 1000, 1);
    return 0;
}

BOOL ParentAllows(CObject* parentView, BOOL bShowMessage)
{
    if (auto* device = dynamic_cast<CIRDevice*>(parentView))
        return device->CanAct(bShowMessage);
    if (auto* group = dynamic_cast<CButtonGroup*>(parentView))
        return group->CanAct(bShowMessage);
    return 0;
}
