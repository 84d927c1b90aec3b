#pragma once
// The "Property Sheet" of one panel object (a button, state button, button group or state group): a modeless
// column of small pages, one per property, each with a one-line status and a "Set" button that opens the
// property's editor. The pages hold no values: editors write the object, and a page reads it again afterwards.
// While the sheet runs the main window stays usable and a click on another object turns the sheet to it (the
// objects' pick commands); the sheet's own loop returns once it is closed.
#include "platform/WinTypes.h"

#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QString>

class CObject;
class CPropSheetMain;
class CQuilvaneButton;
class CUserButton;
class QComboBox;
class QEventLoop;
class QLabel;
class QPushButton;

// The pages, named after their templates' frames.
enum class PropPage {
    Label,       // 125 "Appearance"
    Action,      // 117 "Button Action"; the action list and one of the four sub-pages below
    ActionQVN,   // 118 the command signal
    ActionMacro, // 119 the macro steps
    ActionRun,   // 166 the run-program action
    ActionKeybd, // 169 the keyboard action
    Activator,   // 120 "Activators"
    Cluster,     // 121 "StateGroup Clustering"
    QVN,         // 123 a state group's next or previous command
    Key,         // 124 "Key Trigger"
    ShiftDelay,  // 185 "State Shift Delay"
    Time,        // 127 "Time Trigger"
    Track,       // 128 a tracker signal
    Trig,        // 129 "Listen Trigger"
};

// A page's status text and whether it shows in the highlight colours (the property counts as defined).
struct PAGE_STATUS {
    QString text;
    bool highlighted = false;
};

// The status of that page for the object; direction picks the signal of the QVN and Track pages (0 the
// button's own, 1 next state, 2 previous state).
PAGE_STATUS PageStatus(PropPage page, CObject* object, int direction = 0);

// The page list an object of that kind gets, in order, with each page's direction and frame title (empty:
// the page's own). An object of another kind gets none.
struct SHEET_PAGE {
    PropPage page;
    int direction = 0;
    UINT titleId = 0; // string id of a retitled frame; 0 keeps the page's own title
};
QList<SHEET_PAGE> SheetPagesFor(CObject* object);

// The rows of the action list: row index = item data.
struct ACTION_ROW {
    DWORD action;
    UINT textId;
};
// The rows a button's action list shows, in order (a state button has no hold action).
QList<int> ActionRowsFor(const CUserButton& button);
const ACTION_ROW& ActionRow(int row);

// One page: a frame with the status (a sunken, centred text) and a Set button.
class CPropSheetPage : public QGroupBox
{
    Q_OBJECT
public:
    CPropSheetPage(PropPage page, CObject* object, CPropSheetMain* sheet, int direction, QWidget* pParent);

    PropPage Page() const { return m_page; }
    UINT GetTemplateId() const;
    // What the help key opens while the focus is in the page: its template id, the state shift delay's 122.
    UINT HelpTopic() const;
    // Reads the object again and shows the status (UM_REFRESH_PROPERTIES on the time page).
    virtual void RefreshPage();
    // The Set button: SetEditing around the page's editor, then the status again.
    virtual void OnSetClicked();

    QString m_strStatus;
    bool m_bHighlighted = false;

protected:
    bool event(QEvent* event) override;

    PropPage m_page;
    CObject* m_pObject;
    CPropSheetMain* m_pSheet;
    int m_nDirection;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pSet = nullptr;
};

// "Button Action": the action list (combo 1045) writes the chosen action into the button at once and shows the
// sub-page of that action.
class CPropSheetAction : public CPropSheetPage
{
    Q_OBJECT
public:
    static constexpr int IDC_ACTION = 1045;

    CPropSheetAction(CUserButton* button, CPropSheetMain* sheet, QWidget* pParent);

    void RefreshPage() override;
    // CBN_SELCHANGE: the selected row's action into the button; no selection leaves the action as it is.
    void OnActionChanged();
    // The sub-page shown now.
    CPropSheetPage* ShownSubPage() const;
    QComboBox* Combo() const { return m_pCombo; }

private:
    void SelectCurrentAction();

    CUserButton* m_pButton;
    QComboBox* m_pCombo;
    QList<CPropSheetPage*> m_subPages; // QVN, Macro, Run, Keyboard
};

class CPropSheetMain : public QDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 126;
    static constexpr int IDC_LABEL = 1094;

    explicit CPropSheetMain(QWidget* pParent = nullptr);
    ~CPropSheetMain() override;

    // Builds the pages for the object and runs the sheet until it is closed; an object of another kind gets the
    // exclamation beep and no sheet.
    void OpenFor(CQuilvaneButton* object);
    // Around a page's editor: the sheet is disabled and the main window's modal edit flag set while it runs;
    // afterwards the label and icon show the object again.
    void SetEditing(BOOL bEditing);
    // Ends the sheet, from inside or outside: remembers its place, ends a page's editor that waits for panel
    // clicks, ends the loop.
    void CloseSheet();
    // UM_REFRESH_PROPERTIES to every page.
    void OnRefreshProperties();

    // The object shown while the sheet runs; null once it has closed (it closes when its object goes).
    CObject* GetObject() const { return m_bRunning ? m_pObject : nullptr; }
    QList<CPropSheetPage*> Pages() const { return m_pages; }
    QLabel* Label() const { return m_pLabel; }
    QLabel* IconControl() const { return m_pIcon; }
    // The label's left indent, the icon's width and a gap when the object has an icon.
    int RefreshIcon();

    // The sheet that runs now; null when none.
    static CPropSheetMain* Active();
    // What the help key opens: the topic of the page holding the focus, else the sheet's for its object.
    UINT HelpTopic() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RunSheet();
    void FocusField();
    // Made transient for the main window where it lies over it, else for no window.
    void KeepAboveMainWindowWhereOver();
    void Finish();
    // Moving or activating the sheet hides the guidance tip.
    void TellGuidanceOfSheet();

    CObject* m_pObject = nullptr;
    LPARAM m_hObject = 0; // the object's handle: its deletion closes the sheet
    QLabel* m_pLabel = nullptr;
    QLabel* m_pIcon = nullptr;
    QList<CPropSheetPage*> m_pages;
    QEventLoop* m_pLoop = nullptr;
    QPointer<QWidget> m_pField; // the field that had the focus when a page's editor started
    bool m_bRunning = false;
};

// Registers the sheet and the time schedule dialog as the panels' property sheet and time schedule editor.
void RegisterButtonPropSheet();
