#pragma once
// Dialogs listing panel objects one per row (the button, a text, its device), on one base: the rows painted by
// the main window's list-row painter (the button's icon or picture first, the texts expanded at the dialog's tab
// stops), the window kept within size limits taken from the reference panel size, fitted to its columns and
// placed over the main window's tab strip as it opens. The viewers: the timer event schedule (the due time
// triggers and delayed clicks, earliest first; Alt+E closes it from anywhere while it is open), the time trigger
// summary (each time trigger's schedule, to enable or disable it), the key triggers of one device or of all, the
// references to an object and the power button chooser. The first two read the main window's schedule lists only
// under its schedule lock, and tell the main window of a change by posting UM_SCHEDULE_CHANGED.
#include "editors/EditorDialog.h"
#include "platform/WinTypes.h"

#include <QList>

class CGlobalHotKey;
class CIRDevice;
class CMessageTarget;
class CObject;
class CQuilvaneButton;
class CUserButton;
class QTreeWidget;
struct CClickDelayEvent;

class CButtonViewerDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 139;
    static constexpr int IDC_LIST = 1159;
    static constexpr int IDC_DELETE_SELECTION = 1051;
    static constexpr int IDC_ACTION = 1011;
    enum { kColumnName, kColumnText, kColumnDevice };

    CButtonViewerDialog(UINT helpTopic, Registration registration, QWidget* pParent);

    // Appends a row for a button or group: its image and name, the text and its device's name.
    BOOL AddItem(CObject* object, const QString& text);
    // Deletes the selected row and selects the row now in its place (the one before at the end); 0 when
    // nothing was selected.
    BOOL DeleteSelectedRows();
    void ResetList();
    // The selected row, -1 none.
    int SelectedRow() const;
    QTreeWidget* List() const { return m_pList; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QPushButton* ActionButton() const { return m_btnAction; }

protected:
    // A row whose key is what the actions work on and whose shown button names the row.
    void AddRow(void* key, CQuilvaneButton* shown, const QString& text);
    void* RowKey(int row) const;
    void SetColumnTitles(const QString& first, const QString& text);
    // Where the row painter expands tabs, in pixels from a column's text start.
    void SetTabStops(const QList<int>& stops);
    // Each column as wide as its contents; the device column no narrower than its minimum when asked.
    void FitColumns(bool bDeviceMinimum = false);
    // The window as wide as the list's columns with a scroll bar, within the size limits; height kept.
    void FitWidth();
    // Whether the row's objects may still be drawn; a row that is not is left blank.
    virtual bool IsRowDrawable(int) { return true; }
    // Placed over the main window's tab strip as it first shows.
    void OnOpen() override;
    // "You must first select an item in the list by clicking on it."
    static void AskForSelection();

    virtual void OnDeleteSelection() {}
    virtual void OnActionButton() {}
    virtual void OnItemChanged() {}

    int m_nRows = 0;

private:
    QList<int> m_tabStops;
    QTreeWidget* m_pList;
    QPushButton* m_btnDelete;
    QPushButton* m_btnAction;
};

// A view of the schedule: refilled on UM_REFRESH_SCHEDULE while it is open, its buttons following the
// selected row.
class CScheduleViewDialog : public CButtonViewerDialog
{
    Q_OBJECT
public:
    CScheduleViewDialog(UINT helpTopic, Registration registration, QWidget* pParent);
    ~CScheduleViewDialog() override;

    virtual void RefreshList() = 0;
    virtual void UpdateButtons() = 0;

protected:
    void OnItemChanged() override { UpdateButtons(); }

private:
    CMessageTarget* m_pMessages;
};

// "Timer Event Schedule": a window of its own beside the main window, one at a time.
class CEventViewDialog : public CScheduleViewDialog
{
    Q_OBJECT
public:
    static constexpr UINT kHelpTopic = 496;

    explicit CEventViewDialog(QWidget* pParent = nullptr);

    void RefreshList() override;
    // Under the lock: whether the row's event is still pending; if not, a beep and the list filled afresh.
    BOOL IsStillScheduled(int row);
    void UpdateButtons() override;
    // Alt+E is held for this window; false without an X display or when another program holds it.
    bool HotKeyGrabbed() const;

protected:
    void OnDeleteSelection() override; // "Disable Trigger"
    void OnActionButton() override;    // "Cancel Event"
    // Only a row whose event is still pending: the button of one that went may be gone.
    bool IsRowDrawable(int row) override;

private:
    struct Row {
        CUserButton* trigger = nullptr;    // a time trigger's button
        CClickDelayEvent* event = nullptr; // or a delayed click
        qint64 due = 0;
    };
    const Row* RowAt(int row) const;
    // Under the lock: the row's time trigger or delayed click is still in the schedule.
    bool IsPending(int row) const;

    QList<Row> m_rows; // the key of each list row points into it
    CGlobalHotKey* m_pHotKey;
};

// "Time Trigger Summary".
class CTimeTriggerViewDialog : public CScheduleViewDialog
{
    Q_OBJECT
public:
    static constexpr UINT kHelpTopic = 497;

    explicit CTimeTriggerViewDialog(QWidget* pParent = nullptr);

    void RefreshList() override;
    void UpdateButtons() override;

protected:
    void OnDeleteSelection() override { Enable(0); } // "Disable"
    void OnActionButton() override { Enable(1); }    // "Enable"

private:
    void Enable(BOOL bEnable);
    CUserButton* SelectedButton() const;
};

// "Key Triggers": the buttons with a key trigger, of one device (lower codes first) or of every device.
class CDevLevKeyTrigDialog : public CButtonViewerDialog
{
    Q_OBJECT
public:
    static constexpr UINT kHelpTopic = 498;

    // device null: every device.
    explicit CDevLevKeyTrigDialog(CIRDevice* device, QWidget* pParent = nullptr);

protected:
    void OnDeleteSelection() override;
    void OnItemChanged() override;

private:
    CIRDevice* m_pDevice;
};

// "Show References": the objects that refer to one object (macros, power-on delays, activators, clusters).
class CButtonReferencesDialog : public CButtonViewerDialog
{
    Q_OBJECT
public:
    static constexpr UINT kHelpTopic = 500;
    static constexpr int IDC_TARGET_NAME = 1253;
    static constexpr int IDC_TARGET_ICON = 1254;

    explicit CButtonReferencesDialog(CObject* target, QWidget* pParent = nullptr);

private:
    CObject* m_pTarget;
};

// "Select Power-On Button": the state buttons of a device's state groups. "Select" takes the selected one,
// "Disable" none; both end with IDOK (m_pChosen then holds the choice), the close box with IDCANCEL.
class CStateButtonViewerDialog : public CButtonViewerDialog
{
    Q_OBJECT
public:
    static constexpr UINT kHelpTopic = 499;

    // chosen: the current power button, selected as the dialog opens.
    CStateButtonViewerDialog(CIRDevice* device, CObject* chosen, QWidget* pParent = nullptr);

    CObject* m_pChosen;

protected:
    void OnDeleteSelection() override; // "Disable"
    void OnActionButton() override;    // "Select"

private:
    CIRDevice* m_pDevice;
};

// Registers the viewers under their View menu commands.
void RegisterButtonViewers();
