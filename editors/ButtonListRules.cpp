/*
 * Decides which objects the list editors and the click prompt accept, and converts click codes and
 * delays between shown and stored forms. An editor asks ButtonListTakes before adding a row, keeps
 * the code from ButtonListRowCode and saves the one from ButtonListStoredCode. The functions keep
 * no state.
 */
#include "editors/ButtonListRules.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"

namespace
{
bool IsPlainGroup(CObject* object)
{
    return dynamic_cast<CButtonGroup*>(object) && !dynamic_cast<CStateGroup*>(object);
}

// An activator must not lie inside what it activates: the device's items, a state's own group, the owner.
bool InsideOwner(CObject* owner, CObject* object)
{
    if (auto* device = dynamic_cast<CIRDevice*>(owner))
        return device->Contains(object);
    if (auto* state = dynamic_cast<CStateButton*>(owner)) {
        CQuilvaneButton* group = AsClickable(state->GetParentView());
        return group && group->Contains(object);
    }
    CQuilvaneButton* clickable = AsClickable(owner);
    return clickable && clickable->Contains(object);
}
} // namespace

bool ButtonListTakes(ButtonListEdit kind, CObject* owner, CObject* object, BOOL bFromList, int rows)
{
    if (!AsClickable(object))
        return false;
    switch (kind) {
    case ButtonListEdit::Macro:
        // A plain group passes only as an entry already in the list; a click on one is refused.
        if (!dynamic_cast<CUserButton*>(object) && !dynamic_cast<CStateGroup*>(object) &&
            !(bFromList && IsPlainGroup(object)))
            return false;
        return ButtonHost().IsButtonOwned(object, 1);
    case ButtonListEdit::Activators:
        if (rows >= kMaxActivators)
            return false;
        // A click must hit a state button, while a stored entry may be any CUserButton.
        if (bFromList ? !dynamic_cast<CUserButton*>(object) : !dynamic_cast<CStateButton*>(object))
            return false;
        return !InsideOwner(owner, object);
    case ButtonListEdit::Cluster:
        return dynamic_cast<CStateGroup*>(object) || (bFromList && IsPlainGroup(object));
    }
    return false;
}

WORD ButtonListRowCode(ButtonListEdit kind, WORD offered)
{
    switch (kind) {
    case ButtonListEdit::Macro:
        return offered;
    case ButtonListEdit::Activators:
        return 0;
    case ButtonListEdit::Cluster:
        return kClickCodeNone;
    }
    return offered;
}

WORD ButtonListStoredCode(ButtonListEdit kind, WORD rowCode)
{
    return kind == ButtonListEdit::Cluster ? 0 : rowCode;
}

bool ClickPromptTakes(CObject* object)
{
    return AsClickable(object) && !dynamic_cast<CButtonGroup*>(object);
}

DELAY_FIELDS SplitDelay(qint64 s)
{
    DELAY_FIELDS fields;
    fields.days = int(s / 86400);
    // Each field is the total in its unit less the larger units. 93784 seconds give 1 day, 26 - 24
    // = 2 hours, 1563 - 1560 = 3 minutes and 4 seconds.
    fields.hours = int(s / 3600 - 24 * qint64(fields.days));
    fields.minutes = int(s / 60 - 60 * (s / 3600));
    fields.seconds = int(s - 60 * (s / 60));
    return fields;
}

qint64 JoinDelay(const DELAY_FIELDS& f)
{
    return (qint64(f.days) * 24 + f.hours) * 3600 + qint64(f.minutes) * 60 + f.seconds;
}
