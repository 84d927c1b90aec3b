/*
 * Lets a test drive button code without a main window. Most calls either append their arguments to
 * a list or return a field the test has set, and some do both; nothing here acts on a recorded
 * call. The pointers in the lists are kept bare and are not dereferenced, so an entry may outlast
 * its object. Apart from the clock, no field is locked, so the buttons and the test should share
 * one thread.
 */
#pragma once
// The application side of buttons for tests: records what buttons hand to the main window and answers
// its questions from plain fields. Installs itself while it lives.
#include "fakes/FakeClock.h"
#include "panels/ButtonHost.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <array>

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
    struct Replacement {
        CObject* oldObject;
        CObject* newObject;
    };
    struct Question {
        QString text;
        QString caption;
    };
    // Filled by position in AddClickDelayEvent, so the order of the fields matters.
    struct DelayedClick {
        qint64 due;
        CObject* object;
        LPARAM parameter;
        WORD code;
    };

    // Only one of these may live at a time: the destructor sets the host to null and does not
    // restore an earlier one.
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
        // Recorded before the answer is worked out, and mutable because this method is const. An
        // object in delaySteps alone gives 0 when countClickDelay is 0 and 1 otherwise.
        ownershipAsked.append(countClickDelay);
        return held.contains(object) || (countClickDelay && delaySteps.contains(object));
    }
    QFont MainWindowFont() const override { return font; }
    bool IsSavingTemplate() const override { return savingTemplate; }
    QString GetIconName(int iconCode) const override { return iconNames.value(iconCode); }
    // Icon codes run from 0 to the highest named one.
    int GetIconCount() const override
    {
        // Gaps count: names for 0 and 7 give 8, and GetIconName returns a null string for 1 to 6.
        // The empty case is split off because max_element would return the end iterator, which
        // must not be dereferenced.
        return iconNames.isEmpty() ? 0 : *std::max_element(iconNames.keyBegin(), iconNames.keyEnd()) + 1;
    }
    // Answers the count of `references` for oldObject; a move (old differs from new) takes them along.
    int ReplaceButtonReferences(CObject* oldObject, CObject* newObject) override
    {
        replacements.append(Replacement{oldObject, newObject});
        // An unknown object counts as 0. With 2 references on the old object and 3 on the new, a
        // move returns 2 and leaves the new one with 5; a null new object just drops the 2.
        const int count = references.value(oldObject);
        if (oldObject != newObject) {
            references.remove(oldObject);
            if (newObject)
                references[newObject] += count;
        }
        return count;
    }
    void UpdateSignalTrigger(CUserButton* button) override { signalTriggerUpdates.append(button); }
    void UpdateStateTracker(CQuilvaneButton* object) override { stateTrackerUpdates.append(object); }
    void UpdateTimeTrigger(CUserButton* button) override { timeTriggerUpdates.append(button); }
    bool AskYesNo(const QString& text, const QString& caption) override
    {
        questions.append({text, caption});
        return answerYes;
    }
    void ShowError(const QString& text, const QString& caption) override { errors.append({text, caption}); }
    // A slot outside the array makes at() throw std::out_of_range, and so does a negative one,
    // since the cast turns it into a huge index.
    const DONGLE_SLOT& GetDongleSlot(int slot) const override { return dongleSlots.at(size_t(slot)); }
    RECT MainWindowToScreen(const RECT& r) const override
    {
        return RECT{r.left + screenX, r.top + screenY, r.right + screenX, r.bottom + screenY};
    }

    qint64 GetCurrentTime() const override { return now; }
    IClock& GetClock() const override { return clock; }
    // The click is only recorded; a test that wants it delivered has to do that itself, whatever
    // the due time says.
    void AddClickDelayEvent(qint64 due, CObject* object, LPARAM parameter, WORD code) override
    {
        delayedClicks.append({due, object, parameter, code});
    }
    void ScheduleNextWakeup(BOOL standby) override { wakeups.append(standby); }
    QString GetProgramForFile(const QString& file) override { return QStringLiteral("opener:") + file; }
    // The action is recorded even when keyEngine makes the answer 0, and it is not deleted here.
    BOOL QueueKeyAction(KEY_ACTION* action) override
    {
        keyActions.append(action);
        return keyEngine;
    }

    bool sinkWaiting = false;
    bool sheetOpen = false;
    bool learnMode = false;
    QSet<CObject*> held;
    QSet<CObject*> delaySteps;
    QFont font;
    bool savingTemplate = false;
    QHash<int, QString> iconNames;
    QHash<CObject*, int> references; // how many references macros and activators hold to an object
    bool answerYes = false;
    std::array<DONGLE_SLOT, kDongleSlotCount> dongleSlots;
    int screenX = 0; // the main window's client origin on the screen
    int screenY = 0;
    QList<Offer> offers;
    QList<Command> commands;
    QList<Status> statuses;
    mutable QList<BOOL> ownershipAsked;
    QList<Replacement> replacements;
    QList<CUserButton*> signalTriggerUpdates;
    QList<CQuilvaneButton*> stateTrackerUpdates;
    QList<CUserButton*> timeTriggerUpdates;
    QList<Question> questions;
    QList<Question> errors;
    // Separate from the clock below: advancing that one leaves this value as it is, so a test that
    // needs both moved must change both.
    qint64 now = 1'700'000'000; // seconds since 1970
    mutable CFakeClock clock;
    QList<DelayedClick> delayedClicks;
    QList<BOOL> wakeups;
    QList<KEY_ACTION*> keyActions;
    BOOL keyEngine = 1;
};
