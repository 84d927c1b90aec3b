#pragma once
// The list editors of macros, activators and state-group clusters (CButtonEditorDialog and its kinds), the
// one-click prompt of the automation interface (CGetClickDialog) and the delay prompt (CClickDelayTimeDialog).
//
// A list editor is the click sink while it is open: the user clicks objects on the panels (the main window stays
// usable) and the editor appends the ones its kind takes as rows, which can be reordered by dragging and
// deleted. Each row keeps its object by handle and its click code, so a row's object deleted meanwhile takes its
// row with it, and Save writes the codes shown. Save rebuilds the list from the rows in their order; Cancel leaves
// it as the opening left it (entries the kind refuses are dropped from the list as it opens).
#include "app/QuilvaneSETDialog.h"
#include "editors/ButtonListRules.h"
#include "editors/EditorDialog.h"

class CDragListCtrl;
class CUserButtonArray;
class QLabel;
class QLineEdit;

class CButtonEditorDialog : public CEditorDialog, public CQuilvaneSETDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 140;
    enum : int {
        IDC_DELETE = 1034,
        IDC_OWNER = 1036,
        IDC_LIST = 1073,
        IDC_DESCRIPTION = 1163,
        IDC_INSERT_DELAY = 1164,
        IDC_OWNER_ICON = 1254,
    };
    // EditList's answer when another dialog already waits for a clicked object.
    static constexpr int kBusy = 3;

    CButtonEditorDialog();
    ~CButtonEditorDialog() override;

    // Runs the editor on the owner's list (a device, button, group or state group; neither is owned) until it
    // is saved (IDOK) or cancelled (IDCANCEL); kBusy when another dialog waits for a clicked object.
    virtual int EditList(CObject* owner, CUserButtonArray* list);
    // Sizes the columns to their texts and the window to the columns.
    virtual void FitToList();
    // "Delete Selection": beeps with no row selected.
    virtual void DeleteSelected();
    // "Insert Delay": only the macro editor has one.
    virtual void InsertDelay() {}

    // The base takes every object and appends its row with the code.
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override;
    // Saves.
    void FinishSet() override;

    CDragListCtrl* List() const { return m_pListCtrl; }
    // The row's object; null when it has gone.
    CQuilvaneButton* RowObject(int row) const;
    WORD RowCode(int row) const;

    // Save.
    void accept() override;
    void done(int result) override;

protected:
    struct KIND_TEXTS {
        UINT caption;
        UINT description;
        QString column0;
        QString column2;
        UINT helpTopic;
        Registration registration;
    };
    explicit CButtonEditorDialog(const KIND_TEXTS& texts);
    // The kinds' offer: the rules of the kind, a refusal beeping, then the base's row with the kind's code.
    BOOL OfferAs(ButtonListEdit kind, CQuilvaneButton* object, WORD code, BOOL bFromList);
    // The code Save stores for a row's code.
    virtual WORD StoredCode(WORD rowCode) const { return rowCode; }
    CObject* Owner() const { return m_pOwner; }
    void SetDescription(const QString& text);

private:
    void Build(const KIND_TEXTS& texts);
    void ShowOwner();
    void UpdateDeleteButton();
    void OnObjectGone(LPARAM handle);
    void Close();

    CObject* m_pOwner = nullptr;
    CUserButtonArray* m_pList = nullptr;
    LPARAM m_ownerHandle = 0;
    int m_nRows = 0; // rows added since the editor opened
    bool m_bOpen = false;
    CDragListCtrl* m_pListCtrl = nullptr;
    QLabel* m_pDescription = nullptr;
    QPushButton* m_pOwnerText = nullptr;
    QLabel* m_pOwnerIcon = nullptr;
    QPushButton* m_pDelete = nullptr;

protected:
    QPushButton* m_pInsertDelay = nullptr; // hidden unless the kind shows it
};

class CMacroEditNew : public CButtonEditorDialog
{
    Q_OBJECT
public:
    CMacroEditNew();
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override;
    // Asks for a delay and appends a new delay step of it; a delay of 0 inserts nothing.
    void InsertDelay() override;
};

class CActivatorEditNew : public CButtonEditorDialog
{
    Q_OBJECT
public:
    CActivatorEditNew();
    int EditList(CObject* owner, CUserButtonArray* list) override;
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override;
};

class CClusterEditNew : public CButtonEditorDialog
{
    Q_OBJECT
public:
    CClusterEditNew();
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override;

protected:
    WORD StoredCode(WORD rowCode) const override { return ButtonListStoredCode(ButtonListEdit::Cluster, rowCode); }
};

// The prompt that waits for one clicked object.
class CGetClickDialog : public CEditorDialog, public CQuilvaneSETDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 107;
    static constexpr int IDC_PROMPT = 1111;

    // Shows the prompt beside the main window until the user clicks an object the prompt takes (0, clicked
    // set) or cancels (1); -1 when it could not start: a property sheet edits, or another dialog waits for a
    // clicked object. Runs an event loop of its own on the user-interface thread.
    static int WaitForClick(CQuilvaneButton*& clicked, const QString& prompt);

    CGetClickDialog();
    ~CGetClickDialog() override;
    // Takes anything but a group; a refusal beeps and the prompt keeps waiting.
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override;
    // Cancels.
    void FinishSet() override;
    void done(int result) override;

    CQuilvaneButton* m_pClicked = nullptr;

private:
    QLabel* m_pPrompt;
};

// "Set Delay Time": days, hours, minutes and seconds, checked on OK.
class CClickDelayTimeDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 142;
    enum : int { IDC_HOURS = 1057, IDC_MINUTES = 1058, IDC_SECONDS = 1059, IDC_DAYS = 1166 };
    // mode: 0 every field, 1 no days, 2 minutes and seconds only, 3 seconds only.
    CClickDelayTimeDialog(qint64 seconds, int mode, QWidget* pParent);

    void accept() override;

    DELAY_FIELDS m_fields;
    int m_nMode;

private:
    QLineEdit* m_apEdits[4];
};

// Registers the list editors as the panels' editors of macros, activators and clusters, and the click prompt as
// the one the automation interface runs (WaitForClickedObject).
void RegisterButtonListEditors();
