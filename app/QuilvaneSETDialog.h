#pragma once
// A dialog that takes clicked objects instead of their actions (macro, activator and cluster editors, the
// get-click prompt) while it is the click sink.
#include "platform/WinTypes.h"

class CQuilvaneButton;

class CQuilvaneSETDialog
{
public:
    // Offers a clicked object with its click code; nonzero when the dialog took it.
    virtual BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) = 0;
    // Ends the dialog's selection from outside.
    virtual void FinishSet() = 0;
    virtual ~CQuilvaneSETDialog() = default;
};
