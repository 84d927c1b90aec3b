#pragma once
// The application side of buttons for tests: records what buttons hand to the main window and answers
// its questions from plain fields. Installs itself while it lives.
#include "panels/ButtonHost.h"

#include <QList>
#include <QSet>

class FakeButtonHost : public CButtonHost
{
public:
    struct Offer {
        CQuilvaneButton* object;
        WORD code;
    };
    struct Command {
        UINT id;
        CQuilvaneButton* object;
    };
    struct Status {
        QString text;
        int timeoutMs;
        BOOL beep;
    };

    FakeButtonHost() { SetButtonHost(this); }
    ~FakeButtonHost() override { SetButtonHost(nullptr); }

    bool IsClickSinkWaiting() const override { return sinkWaiting; }
    void NotifyClickSink(CQuilvaneButton* object, WORD code) override { offers.append({object, code}); }
    bool IsPropSheetOpen() const override { return sheetOpen; }
    void PostCommand(UINT id, CQuilvaneButton* object) override { commands.append({id, object}); }
    bool IsLearnMode() const override { return learnMode; }
    void ShowStatusMessage(const QString& text, int timeoutMs, BOOL beep) override
    {
        statuses.append({text, timeoutMs, beep});
    }
    // Objects in `held` are held; objects in `delaySteps` only when click-delay steps count.
    BOOL IsButtonOwned(CObject* object, BOOL countClickDelay) const override
    {
        ownershipAsked.append(countClickDelay);
        return held.contains(object) || (countClickDelay && delaySteps.contains(object));
    }
    QFont MainWindowFont() const override { return font; }

    bool sinkWaiting = false;
    bool sheetOpen = false;
    bool learnMode = false;
    QSet<CObject*> held;
    QSet<CObject*> delaySteps;
    QFont font;
    QList<Offer> offers;
    QList<Command> commands;
    QList<Status> statuses;
    mutable QList<BOOL> ownershipAsked;
};
