#pragma once
// The base of a property page shown under the tab strip of a CTabbedPropSheet. The page object belongs to the
// code that builds the sheet (a member or a local), never to the sheet: the sheet hosts it while it runs and
// lets it go afterwards, so its members can be read once the sheet has ended.
//
// A page holds the values it edits in members of its own: UpdatePage(TRUE) moves the controls' values into
// them and checks them, UpdatePage(FALSE) shows them. The model is written by the sheet's caller after OK.
#include "platform/ResString.h"
#include "platform/WinTypes.h"

#include <QDialog>
#include <QPointer>

class QComboBox;

class CDialogPropSheet : public QDialog
{
    Q_OBJECT
public:
    // The page is named by its template id.
    CDialogPropSheet(UINT templateId, QWidget* pParent = nullptr);

    UINT GetTemplateId() const { return m_nTemplateId; }

    // Places the page in the parent when it is not hosted there yet; the first time in a host it shows its
    // members (OnInitDialog). Always TRUE.
    virtual BOOL CreatePage(QWidget* pParent);
    // bSave: controls into members, checked; FALSE when a value is not acceptable (the page has told the user
    // why). Without bSave: members into controls. The base accepts and does nothing.
    virtual BOOL UpdatePage(BOOL bSave);
    // A command of the page: OK (IDOK) and Cancel (IDCANCEL) go on unchanged as WM_COMMAND to the owner, or to
    // the parent without one, and are TRUE; the page's own commands are handled by overrides (FALSE here).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Sees a message for the page or one of its controls before it is delivered; TRUE consumes it. Return in
    // a multi-line edit box that leaves Return to its dialog sends the page OK (see ReturnActsAsOk).
    virtual BOOL PreTranslateMessage(QObject* target, QEvent* event);

    // The window that receives the page's OK and Cancel (the sheet showing it); null: the parent.
    void SetOwner(QWidget* owner) { m_pOwner = owner; }
    QWidget* GetOwner() const { return m_pOwner; }

    // Marks a multi-line edit box (QPlainTextEdit, QTextEdit) as taking Return as a new line; by default it
    // leaves Return to the page.
    static void SetWantReturn(QWidget* edit, bool bWant);

    // The page's OK and Cancel (Escape among them) are commands for the owner.
    void accept() override;
    void reject() override;

protected:
    // Runs once each time the page is placed in a new host: shows the members (UpdatePage(FALSE)).
    virtual void OnInitDialog();
    // A control of the page named by its id, with the tip of that string id (0: none).
    template <typename T> static T* Named(T* control, UINT id, UINT tipId = 0)
    {
        control->setObjectName(QString::number(id));
        if (tipId)
            control->setToolTip(LoadResString(tipId));
        return control;
    }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    UINT m_nTemplateId;
    QPointer<QWidget> m_pOwner;
};

// A page's list of type-code rows: "--- NOT DEFINED ---" (data -1), then the rows with any of flags, sorted by
// text, each with its row as data.
void FillTypeCodeList(QComboBox* list, BYTE flags);
