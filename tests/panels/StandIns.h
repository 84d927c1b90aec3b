#pragma once
// Serialisable objects that panel tests store and load next to the real classes.
#include "panels/QuilvaneButton.h"
#include "platform/Archive.h"

// A clickable that lists and link passes can name, as the first pass of a configuration stores buttons.
class ListedButton : public CObject, public CQuilvaneButton
{
    DECLARE_SERIAL(ListedButton)
};

// Something that is not clickable, such as a holder of buttons.
class ParentStandIn : public CObject
{
    DECLARE_SERIAL(ParentStandIn)
};

// Makes both known to loading.
void RegisterStandIns();
