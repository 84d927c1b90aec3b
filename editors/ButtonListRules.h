#pragma once
// The rules of the list editors apart from their windows: which clicked object each kind of editor takes, the
// click code its row keeps and the code Save stores, and the delay prompt's fields split from and joined into
// seconds.
#include "panels/PanelHost.h"
#include "platform/WinTypes.h"

class CObject;

// An activator list holds at most this many entries.
constexpr int kMaxActivators = 8;
// A row's code shown as "Macro End".
constexpr WORD kClickCodeMacroEnd = 0xF0;
// A row's code that shows no text: the rows of clusters.
constexpr WORD kClickCodeNone = 0xFF;

// Whether an editor of that kind on owner's list, holding rows rows, takes the object; bFromList: it comes
// from the list being edited rather than from a click on a panel.
bool ButtonListTakes(ButtonListEdit kind, CObject* owner, CObject* object, BOOL bFromList, int rows);
// The code the row of a taken object keeps: the offered one in a macro, 0 for activators, kClickCodeNone for
// clusters.
WORD ButtonListRowCode(ButtonListEdit kind, WORD offered);
// The code Save stores for a row: its own, but 0 for a cluster's (clusters store 0).
WORD ButtonListStoredCode(ButtonListEdit kind, WORD rowCode);
// Whether the click prompt takes the object: anything clickable but a group.
bool ClickPromptTakes(CObject* object);

struct DELAY_FIELDS {
    int days = 0;    // 0..10
    int hours = 0;   // 0..23
    int minutes = 0; // 0..59
    int seconds = 0; // 0..59

    bool operator==(const DELAY_FIELDS&) const = default;
};
DELAY_FIELDS SplitDelay(qint64 seconds);
qint64 JoinDelay(const DELAY_FIELDS& fields);
