#pragma once
// The send side of state changes for tests: records every state button action, step signal, deferral,
// shift and device wait, and answers from plain fields. Installs itself while it lives.
#include "panels/StateActions.h"
#include "panels/UserButton.h"

#include <QList>
#include <QSet>

class FakeStateActions : public CStateActions
{
public:
    struct Action {
        CUserButton* button;
        WORD code;
    };

    FakeStateActions() { SetStateActions(this); }
    ~FakeStateActions() override { SetStateActions(nullptr); }

    // The action runs unless the button is in `refusing`, as when its activators say no.
    int RunButtonClick(CUserButton* button, DWORD, WORD code) override
    {
        actions.append({button, code});
        return refusing.contains(button) ? 0 : 1;
    }
    bool CanAct(CButtonGroup*) override { return groupsAct; }
    bool DeferClick(CIRDevice*, CQuilvaneButton* object, WORD code, LPARAM) override
    {
        if (!powerOnWaitRuns)
            return false;
        deferred.append({dynamic_cast<CUserButton*>(object), code});
        return true;
    }
    void SendSignal(CIRDevice*, CIRSignal* signal) override { sent.append(signal); }
    void OnStateShift(CIRDevice*, CUserButton* target) override { shifts.append(target); }
    void StartDeviceWait(CIRDevice*, CTimeSpan wait) override { waits.append(wait); }

    QSet<CUserButton*> refusing;
    bool groupsAct = true;
    bool powerOnWaitRuns = false;
    QList<Action> actions;
    QList<Action> deferred;
    QList<CIRSignal*> sent;
    QList<CUserButton*> shifts;
    QList<CTimeSpan> waits;
};
