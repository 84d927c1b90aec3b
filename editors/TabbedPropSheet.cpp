/*
 * Shows caller-owned property pages one at a time in a shared pane and runs them as a single modal
 * edit. Pages queued by AddPage become tabs when the sheet is first shown: OnInitDialog inserts
 * them, opens the first and then places the window. A change of tab goes through OnSelChangeTab,
 * which saves the page being left before it opens the next, so OnOK has just the page on show left
 * to save. RunModal wraps this with the disabled main window and ends in ReleasePages, which
 * detaches the pages and clears the tabs.
 */
#include "editors/TabbedPropSheet.h"

#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "editors/DialogPropSheet.h"
#include "editors/DialogRules.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

// Receives the OK and Cancel that the pages pass on to the sheet.
class CSheetCommands : public CMessageTarget
{
public:
    explicit CSheetCommands(CTabbedPropSheet& sheet) : CMessageTarget(&sheet), m_sheet(sheet) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The BOOL of OnCommand becomes the message result; messages other than WM_COMMAND are
        // answered with 0.
        return message == WM_COMMAND ? m_sheet.OnCommand(wParam, lParam) : 0;
    }

private:
    CTabbedPropSheet& m_sheet;
};

// A rectangle without positive width and height counts as empty, so the zeroed m_rcAnchor of a
// sheet that never had SetAnchor called makes it dock.
bool IsEmpty(const RECT& rc)
{
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

} // namespace

CTabbedPropSheet::CTabbedPropSheet()
    : CEditorDialog(IDD, nullptr), m_btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_btnOK(new QPushButton(QStringLiteral("OK"), this)), m_tabCtrl(new QTabBar(this)), m_pPageArea(new QFrame(this)),
      m_pPageLayout(new QVBoxLayout(m_pPageArea)), m_strCaption(QStringLiteral("Properties"))
{
    setWindowTitle(m_strCaption);
    m_btnCancel->setObjectName(QString::number(IDCANCEL));
    m_btnOK->setObjectName(QString::number(IDOK));
    m_tabCtrl->setObjectName(QString::number(IDC_TAB));
    m_tabCtrl->setExpanding(false);
    m_pPageArea->setFrameShape(QFrame::StyledPanel);
    m_pPageLayout->setContentsMargins(1, 1, 1, 1);
    new CSheetCommands(*this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnCancel);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0); // the strip sits on the page's pane
    layout->addWidget(m_tabCtrl, 0, Qt::AlignLeft);
    layout->addWidget(m_pPageArea);
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    layout->addLayout(buttons);
    // The sheet is always as large as the page shown needs; hidden pages do not count.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // This fires for changes made by code too, so the methods that alter the tabs themselves block
    // the strip's signals first.
    connect(m_tabCtrl, &QTabBar::currentChanged, this, [this] { OnSelChangeTab(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnCommand(IDOK, 0); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCommand(IDCANCEL, 0); });
}

CTabbedPropSheet::~CTabbedPropSheet()
{
    // A page still parented to the pane would be deleted with it although the caller owns it, so
    // the pages are detached before the child widgets go.
    ReleasePages();
}

int CTabbedPropSheet::AddPage(CDialogPropSheet* page, const QString& title)
{
    // Titles and pages are parallel lists: OnInitDialog pairs them by index, so both must grow
    // together.
    m_astrTitles.append(title);
    m_apPages.append(page);
    return int(m_apPages.size());
}

void CTabbedPropSheet::SetAnchor(const RECT& rcAnchor, const QString& caption)
{
    m_rcAnchor = rcAnchor;
    m_strCaption = caption;
}

int CTabbedPropSheet::RunModal()
{
    g_bModalEditActive = 1;
    // Held weakly because the window could be destroyed while the modal loop runs; it is tested
    // again before it is enabled.
    const QPointer<QWidget> mainWindow = g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr;
    if (mainWindow) {
        mainWindow->setEnabled(false);
        // Kept above the window it holds back, which a click could otherwise raise over it.
        winId();
        // windowHandle() is null until the native window exists, so the winId() call has to come
        // first.
        windowHandle()->setTransientParent(mainWindow->windowHandle());
    }
    const int result = Prompts().RunOwnerModal(*this);
    // The position is kept per caption, so sheets with the same caption share one. Both this and
    // OnInitDialog use the client geometry, so the frame does not shift the sheet at each
    // reopening.
    if (g_pMainDlg) // reopened where the user left it
        g_pMainDlg->m_tabbedSheetPlaces.insert(m_strCaption, geometry().topLeft());
    if (mainWindow)
        mainWindow->setEnabled(true);
    ReleasePages();
    g_bModalEditActive = 0;
    // A close that ends with another result, such as QDialog's 0 for rejected, is reported as
    // IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

CDialogPropSheet* CTabbedPropSheet::GetTabPage(int index) const
{
    // Qt returns an empty QVariant for an index outside the tabs, which turns into a null pointer
    // here.
    return qobject_cast<CDialogPropSheet*>(m_tabCtrl->tabData(index).value<QObject*>());
}

int CTabbedPropSheet::InsertTab(CDialogPropSheet* page, int index, const QString& title)
{
    if (index < 0 || index > m_tabCtrl->count())
        index = m_tabCtrl->count();
    const QSignalBlocker quiet(m_tabCtrl); // the first tab would count as a change of tab
    index = m_tabCtrl->insertTab(index, title);
    // The tab's data is the link that GetTabPage follows. It is a plain pointer, so a page must
    // outlive its tab.
    m_tabCtrl->setTabData(index, QVariant::fromValue(static_cast<QObject*>(page)));
    return index;
}

DWORD CTabbedPropSheet::HelpContext() const
{
    return PropertiesSheetHelpContext(m_pCurPage ? m_pCurPage->GetTemplateId() : 0);
}

BOOL CTabbedPropSheet::OnCommand(WPARAM wParam, LPARAM)
{
    if (wParam == WPARAM(IDOK))
        OnOK();
    else if (wParam == WPARAM(IDCANCEL))
        done(IDCANCEL);
    else
        return false;
    return true;
}

void CTabbedPropSheet::accept()
{
    // QDialog's own accept would close without saving; OnOK saves first and ends through done(),
    // so it does not come back here.
    OnOK();
}

void CTabbedPropSheet::showEvent(QShowEvent* event)
{
    // A sheet hidden and shown again gets another show event, which would insert the tabs twice;
    // ReleasePages clears the flag for a new run.
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    CEditorDialog::showEvent(event);
}

// Return reaches the sheet only from controls that leave it to their dialog; it is never OK here.
void CTabbedPropSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
    else
        CEditorDialog::keyPressEvent(event);
}

void CTabbedPropSheet::OnInitDialog()
{
    setWindowTitle(m_strCaption);
    for (qsizetype i = 0; i < m_apPages.size(); ++i)
        InsertTab(m_apPages[i], int(i), m_astrTitles[i]);
    // With no current page OnSelChangeTab skips the saving step. It is called directly because
    // InsertTab keeps the strip's signal quiet, and before the placement because the sheet's size
    // follows from the page it shows.
    m_pCurPage = nullptr;
    OnSelChangeTab();
    if (g_pMainDlg && g_pMainDlg->m_tabbedSheetPlaces.contains(m_strCaption))
        setGeometry(QRect(g_pMainDlg->m_tabbedSheetPlaces.value(m_strCaption), size()));
    else if (IsEmpty(m_rcAnchor))
        DockBeside();
    else
        PlaceAt(m_rcAnchor);
}

// Leaving a page saves it; a page that refuses keeps its tab selected.
void CTabbedPropSheet::OnSelChangeTab()
{
    const int selected = m_tabCtrl->currentIndex();
    if (m_pCurPage) {
        if (selected == m_nCurTab)
            return;
        // The strip has already moved when this runs. Going from tab 0 to tab 2, currentIndex() is
        // 2 and m_nCurTab still 0; a refusal sets the strip back to 0, with signals blocked so
        // that this does not start another change.
        if (!m_pCurPage->UpdatePage(true)) {
            const QSignalBlocker quiet(m_tabCtrl);
            m_tabCtrl->setCurrentIndex(m_nCurTab);
            return;
        }
        m_pCurPage->hide();
        m_pCurPage = nullptr;
    }
    m_nCurTab = selected;
    CDialogPropSheet* page = selected >= 0 ? GetTabPage(selected) : nullptr;
    if (!page)
        return;
    // Reached each time a tab is opened, so a page whose tab is never opened is never created. The
    // indexOf test below keeps a revisited page from being laid out twice.
    page->CreatePage(m_pPageArea);
    page->SetOwner(this);
    if (m_pPageLayout->indexOf(page) < 0)
        m_pPageLayout->addWidget(page);
    // Must be set before FitToPage, which does nothing without a current page.
    m_pCurPage = page;
    page->show();
    FitToPage();
    FocusFirstControl(page);
}

void CTabbedPropSheet::FitToPage()
{
    if (!m_pCurPage)
        return;
    // Both layouts drop their cached sizes, then activate() applies the fixed-size constraint at
    // once instead of at the next event, so that OnInitDialog can place the sheet by its final
    // size.
    m_pPageLayout->invalidate();
    layout()->invalidate();
    layout()->activate();
    update();
}

void CTabbedPropSheet::FocusFirstControl(CDialogPropSheet* page)
{
    // The focus chain is a ring through the whole window, so the walk stops on leaving the page or
    // coming back to it. isVisibleTo ignores whether the sheet itself is on screen yet.
    for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    page->setFocus(Qt::TabFocusReason);
}

void CTabbedPropSheet::OnOK()
{
    // The other opened pages were saved when they were left. A refusal leaves the sheet open on
    // this page.
    if (m_pCurPage && !m_pCurPage->UpdatePage(true))
        return;
    done(IDOK);
}

// The pages belong to the caller: they leave the sheet and keep their members.
void CTabbedPropSheet::ReleasePages()
{
    for (const QPointer<CDialogPropSheet>& page : std::as_const(m_apPages)) {
        // Skips pages the caller has already deleted, which the QPointer shows as null, and pages
        // never opened, which do not sit in the pane.
        if (page && page->parentWidget() == m_pPageArea) {
            page->hide();
            m_pPageLayout->removeWidget(page);
            page->setParent(nullptr);
        }
    }
    m_pCurPage = nullptr;
    // Removing the current tab selects a neighbour; unblocked, that would open page after page
    // while the strip is emptied.
    const QSignalBlocker quiet(m_tabCtrl);
    while (m_tabCtrl->count() > 0)
        m_tabCtrl->removeTab(0);
    m_nCurTab = 0;
    m_bInitDone = false;
}
