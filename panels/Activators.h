#pragma once
// The activator rules shared by buttons, groups and devices.
#include "panels/UserButtonArray.h"

// FALSE when an entry is a state button that is not the current state of its group; entries of other
// kinds do not count.
BOOL ActivatorsAllow(const CUserButtonArray& activators);
// ActivatorsAllow for an object's own list; a refusal shows the string messageId ("Activator is OFF" by
// default) in the status line in Learn Mode when bShowMessage is set.
BOOL OwnActivatorsAllow(const CUserButtonArray& activators, BOOL bShowMessage, UINT messageId = 2001);
// What the holder of a button or group answers: a device or a group by its own CanAct. Any other parent,
// or none, refuses.
BOOL ParentAllows(CObject* parentView, BOOL bShowMessage);
