#pragma once
// The colour rows of the appearance dialogs of buttons and groups: per entry a swatch, hidden while the colour
// is unset so that the "unset" text behind it shows, its Set and its Clear. Every change goes to the object at
// once and the object's view is refreshed.
#include "platform/WinTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class CColorSelectBox;
class CQuilvaneButton;
class QGridLayout;
class QPushButton;
class QWidget;

struct COLOR_ENTRY_IDS {
    UINT swatch;
    UINT set;
    UINT clear;
    DWORD selector; // the object's colour selector
};

// The controls of one colour row.
struct COLOR_ROW {
    CColorSelectBox* swatch = nullptr;
    QPushButton* set = nullptr;
    QPushButton* clear = nullptr;
};

// Makes a colour row in owner at row of grid: its kind's name ("Fill", "Text" by the selector), the unset text
// under the swatch, Set and Clear, each with its tip; Set and a click on the swatch run onSet, Clear onClear.
COLOR_ROW AddColorRow(QWidget* owner, QGridLayout* grid, int row, const COLOR_ENTRY_IDS& ids, const QString& unsetText,
                      const std::function<void()>& onSet, const std::function<void()>& onClear);
// The swatch in the colour and Clear enabled while it is set; the swatch hidden otherwise.
void ShowColorRow(const COLOR_ROW& controls, bool bSet, COLORREF color);

class CColorEntries : public QObject
{
    Q_OBJECT
public:
    // The controls are made in owner; bRelayout is what RefreshView gets after a change.
    CColorEntries(QWidget* owner, BOOL bRelayout);

    // Adds the entry as a row of grid: its kind's name ("Fill", "Text" by the selector), the unset text under
    // the swatch, Set and Clear. Entries are numbered in the order they are added.
    void AddRow(QGridLayout* grid, int row, const COLOR_ENTRY_IDS& ids, const QString& unsetText);
    // Each entry's colour and whether the object has its own (GetColor gives 1).
    void Load(CQuilvaneButton* object);
    // The controls show the entries.
    void Refresh();

    COLORREF Color(int entry) const { return m_entries.at(entry).color; }
    bool IsSet(int entry) const { return m_entries.at(entry).set; }

private:
    void OnSet(int entry);
    void OnClear(int entry);
    void Apply(int entry);

    struct ENTRY {
        COLOR_ENTRY_IDS ids;
        COLOR_ROW controls;
        COLORREF color = 0;
        bool set = false;
    };
    QWidget* m_pOwner;
    BOOL m_bRelayout;
    CQuilvaneButton* m_pObject = nullptr;
    QList<ENTRY> m_entries;
};
