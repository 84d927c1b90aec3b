#pragma once
// The "Properties" window (template 155): property pages under a tab strip (control 1146), Cancel (2) bottom
// left and OK (1) bottom right, run as one modal edit. A page is saved (UpdatePage(TRUE)) when the user leaves
// it and when OK is pressed; a page that refuses keeps the sheet on it. The sheet sizes itself to the page
// shown. The caller builds the sheet and the pages, loads the model into the pages, adds them in tab order,
// sets the anchor and runs the sheet; after IDOK it copies the pages' members into the model.
#include "editors/EditorDialog.h"
#include "platform/WinTypes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class CDialogPropSheet;
class QFrame;
class QPushButton;
class QTabBar;
class QVBoxLayout;

class CTabbedPropSheet : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 155;
    static constexpr UINT IDC_TAB = 1146;

    // Without a parent: the main window is disabled while the sheet runs, and the sheet must stay usable.
    CTabbedPropSheet();
    ~CTabbedPropSheet() override;

    // Appends a page (not owned) under that tab title; the new number of pages. Pages are added before the
    // sheet is shown.
    int AddPage(CDialogPropSheet* page, const QString& title);
    // The edited object's rectangle in screen coordinates (empty: the sheet docks beside the main window) and
    // the window title.
    void SetAnchor(const RECT& rcAnchor, const QString& caption);
    // Shows the sheet modally as one edit: g_bModalEditActive is set and the main window disabled meanwhile,
    // so remote clicks and received signals do not reach the model being edited. IDOK or IDCANCEL. The pages
    // are let go at the end and keep their members.
    int RunModal();

    // The page of a tab; null outside the tabs.
    CDialogPropSheet* GetTabPage(int index) const;
    // Inserts a tab for the page; an index below 0 or past the tabs appends. The index used.
    int InsertTab(CDialogPropSheet* page, int index, const QString& title);
    // The page shown, null when none.
    CDialogPropSheet* GetCurrentPage() const { return m_pCurPage; }
    int GetCurrentTab() const { return m_nCurTab; }

    // The help of the appearance and device pages while one is shown, else the sheet's own.
    DWORD HelpContext() const override;
    // OK (saves the page shown first) and Cancel; FALSE for other commands.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void OnSelChangeTab();
    void FitToPage();
    void FocusFirstControl(CDialogPropSheet* page);
    void OnOK();
    void ReleasePages();

    QPushButton* m_btnCancel;
    QPushButton* m_btnOK;
    QTabBar* m_tabCtrl;
    QFrame* m_pPageArea; // the pane under the tab strip that hosts the page shown
    QVBoxLayout* m_pPageLayout;
    QString m_strCaption;
    RECT m_rcAnchor{};
    int m_nCurTab = 0;
    QStringList m_astrTitles;
    QList<QPointer<CDialogPropSheet>> m_apPages;
    QPointer<CDialogPropSheet> m_pCurPage;
    bool m_bInitDone = false;
};
