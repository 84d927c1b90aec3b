/*
 * Answers two separate questions about whether an object may act: whether its own activator list
 * allows it, and whether its parent does. Only a refusal by the object's own list shows a status
 * message here; a parent's CanAct receives the flag instead.
 */
#include "panels/Activators.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "platform/ResString.h"

BOOL ActivatorsAllow(const CUserButtonArray& activators)
{
    // An empty list allows, and the first state button that is not current refuses without looking
    // further.
    for (int i = 0; i < activators.GetSize(); ++i) {
        const auto* state = dynamic_cast<const CStateButton*>(activators.GetAt(i));
        if (state && !state->IsCurrentState())
            return 0;
    }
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
