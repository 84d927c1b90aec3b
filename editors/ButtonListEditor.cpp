/*
 * Lets the user build a list of panel objects by clicking them, and holds two smaller dialogs, one
 * waiting for a single click and one asking for a delay. EditList claims the clicks, passes the
 * stored entries through the same OfferButton that later receives the clicked objects, and waits
 * in a local event loop. Rows hold handles and codes rather than pointers, so accept() can look
 * each object up again before it rewrites the caller's list. Close() gives the clicks back and may
 * run more than once, as done(), EditList and the destructor all call it.
 */
#include "editors/ButtonListEditor.h"

#include "app/AppGlobals.h"
#include "app/ButtonListItem.h"
#include "app/ClickSink.h"
#include "app/ProgramEnd.h"
#include "app/Quilvane2Dlg.h"
#include "editors/DataCheck.h"
#include "editors/DialogRules.h"
#include "editors/DragList.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButtonArray.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
constexpr UINT IDS_BUTTON = 2120;
constexpr UINT IDS_ACTIVATOR_CAPTION = 2121;
constexpr UINT IDS_ACTIVATOR_DESCRIPTION = 2122;
constexpr UINT IDS_DEVICE = 2123;
constexpr UINT IDS_BUTTONGROUP = 2124;
constexpr UINT IDS_CLUSTER_CAPTION = 2128;
constexpr UINT IDS_CLUSTER_DESCRIPTION = 2129;
constexpr UINT IDS_EDIT_CAPTION = 2220;
constexpr UINT IDS_EDIT_DESCRIPTION = 2221;
constexpr UINT IDS_MACRO_COLUMN = 2222;
constexpr UINT IDS_MACRO_CAPTION = 2223;
constexpr UINT IDS_MACRO_DESCRIPTION = 2224;
constexpr UINT IDS_ACTION = 2367;
constexpr UINT IDS_MACRO_END = 2372;
constexpr UINT IDS_MODIFIER = 2374;
constexpr UINT kHelpActivators = 752;
constexpr UINT kHelpMacro = 753;
constexpr UINT kHelpCluster = 754;
constexpr DWORD kStyleIcon = 0x40;
constexpr int kMinListWidth = 240;
constexpr int kMaxListWidth = 720;

// A null clickable gives null, since dynamic_cast passes null through, so accept() can feed it
// RowObject's result unchecked.
CObject* ObjectOf(CQuilvaneButton* clickable)
{
    return dynamic_cast<CObject*>(clickable);
}

// A device shows by its name alone, as "[TV]"; a clickable owner also names its device, as "[Play]
// in: TV". An owner that is neither gives an empty text.
QString OwnerText(CObject* owner)
{
    if (auto* device = dynamic_cast<CIRDevice*>(owner))
        return QStringLiteral("[") + device->GetName() + QStringLiteral("]");
    CQuilvaneButton* clickable = AsClickable(owner);
    if (!clickable)
        return {};
    return QStringLiteral("[") + clickable->GetName(0) + QStringLiteral("] in: ") + clickable->GetDeviceName();
}

// The two special codes are settled before the object is asked, so a cluster row's 0xFF never
// reaches GetSignalName as if it were a signal.
QString CodeText(CQuilvaneButton* object, WORD code)
{
    if (code == kClickCodeMacroEnd)
        return LoadResString(IDS_MACRO_END);
    if (code == kClickCodeNone)
        return {};
    QString name;
    object->GetSignalName(code, name);
    return name;
}

// A row's data: the object's handle and the click code.
QVariant RowData(CQuilvaneButton* object, WORD code)
{
    // RowObject, RowCode and OnObjectGone read these back by position: 0 is the handle, 1 the
    // code.
    return QVariantList{qlonglong(ClickableHandle(object)), int(code)};
}
} // namespace

CButtonEditorDialog::CButtonEditorDialog()
    : CButtonEditorDialog(KIND_TEXTS{IDS_EDIT_CAPTION, IDS_EDIT_DESCRIPTION, LoadResString(IDS_BUTTON), QString(), IDD,
                                     Registration::None})
{
}

CButtonEditorDialog::CButtonEditorDialog(const KIND_TEXTS& texts)
    : CEditorDialog(IDD, nullptr, texts.helpTopic, texts.registration)
{
    Build(texts);
}

// Covers an editor destroyed without passing through done(); after a normal end m_bOpen is already
// false and Close() returns at once.
CButtonEditorDialog::~CButtonEditorDialog()
{
    Close();
}

void CButtonEditorDialog::Build(const KIND_TEXTS& texts)
{
    setWindowTitle(LoadResString(texts.caption));
    setSizeGripEnabled(true);
    m_pDescription = new QLabel(LoadResString(texts.description), this);
    m_pDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_pOwnerIcon = new QLabel(this);
    m_pOwnerIcon->setObjectName(QString::number(IDC_OWNER_ICON));
    m_pOwnerIcon->setAlignment(Qt::AlignCenter);
    m_pOwnerIcon->hide();
    m_pOwnerText = new QPushButton(this);
    m_pOwnerText->setObjectName(QString::number(IDC_OWNER));
    m_pOwnerText->setFlat(true);
    // Keeps Enter in the dialog from pressing the owner button.
    m_pOwnerText->setAutoDefault(false);
    // A click on the owner shows its panel.
    connect(m_pOwnerText, &QPushButton::clicked, this, [this] {
        if (g_pMainDlg && m_pOwner)
            g_pMainDlg->SelectTabOf(m_pOwner);
    });

    QStringList columns{texts.column0, LoadResString(IDS_DEVICE), texts.column2};
    m_pListCtrl = new CDragListCtrl(columns, this);
    m_pListCtrl->setObjectName(QString::number(IDC_LIST));
    // Clicks, keys and drags all move the selection.
    connect(m_pListCtrl, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDeleteButton(); });
    // The Delete key takes the same path as the button, refusal without a selected row included.
    connect(m_pListCtrl, &CDragListCtrl::KeyDown, this, [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete)
            DeleteSelected();
    });

    m_pDelete = ToolButton(IDC_DELETE, QStringLiteral("Delete Selection"), 0);
    connect(m_pDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    m_pInsertDelay = ToolButton(IDC_INSERT_DELAY, QStringLiteral("Insert Delay"), 0);
    m_pInsertDelay->hide();
    connect(m_pInsertDelay, &QPushButton::clicked, this, [this] { InsertDelay(); });

    auto* owner = new QHBoxLayout;
    owner->addWidget(m_pDescription);
    owner->addWidget(m_pOwnerIcon);
    owner->addWidget(m_pOwnerText);
    owner->addStretch();
    auto* row = OkCancelRow();
    // The lookup by id relies on OkCancelRow() having run just before.
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("Save"));
    row->insertWidget(0, m_pDelete);
    row->insertWidget(1, m_pInsertDelay);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(owner);
    layout->addWidget(m_pListCtrl, 1);
    layout->addLayout(row);
    UpdateDeleteButton();
}

void CButtonEditorDialog::SetDescription(const QString& text)
{
    m_pDescription->setText(text);
}

// Blocks until the dialog has finished, while the main window goes on handling clicks. The list is
// changed twice: refused entries leave it during loading, and accept() rebuilds it on Save.
int CButtonEditorDialog::EditList(CObject* owner, CUserButtonArray* list)
{
    // Claiming the clicks comes first: when it fails, neither the members nor the list have been
    // touched.
    if (!SetMainClickSink(this))
        return kBusy;
    m_pOwner = owner;
    m_pList = list;
    // The handle lets OnObjectGone recognise the owner later without following a pointer to an
    // object that is going.
    m_ownerHandle = ClickableHandle(AsClickable(owner));
    m_bOpen = true;
    // Must be in place before the loop below runs, because panel objects can be deleted while the
    // editor is open.
    SetClickableGoneListener(this, [this](LPARAM handle) { OnObjectGone(handle); });
    ShowOwner();
    // The list is the caller's own: an entry the kind refuses goes from it at once, whatever the end.
    for (int i = 0; m_pList && i < m_pList->GetSize();) {
        // The index moves on only past an accepted entry, as RemoveAt shifts the next one into its
        // place. With A, B, C and B refused, i stays 1 and C is looked at next.
        CQuilvaneButton* object = AsClickable(m_pList->GetAt(i));
        if (object && OfferButton(object, m_pList->GetCodeAt(i), 1))
            ++i;
        else
            m_pList->RemoveAt(i);
    }
    FitToList();
    DockBeside();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, [&loop](int result) { loop.exit(result); });
    show();
    // A dialog already ended by now has sent its finished signal, and loop.exec() would wait for
    // it in vain; the stored result is taken instead.
    const int result = isVisible() ? loop.exec() : this->result();
    Close();
    return result;
}

void CButtonEditorDialog::ShowOwner()
{
    m_pOwnerText->setText(OwnerText(m_pOwner));
    CQuilvaneButton* clickable = AsClickable(m_pOwner);
    // Only a clickable owner whose style has the icon bit shows an icon; for others the label
    // stays hidden.
    const bool icon = clickable && (clickable->GetButtonStyle() & kStyleIcon);
    if (icon)
        m_pOwnerIcon->setPixmap(clickable->GetIcon(0).pixmap(16, 16));
    m_pOwnerIcon->setVisible(icon);
}

// Appends without any check and calls the object directly, so it must not be null. The kinds
// override this and arrive here through OfferAs, after their rules have passed.
BOOL CButtonEditorDialog::OfferButton(CQuilvaneButton* object, WORD code, BOOL)
{
    const int row = m_pListCtrl->AddRow({object->GetName(0), object->GetDeviceName(), CodeText(object, code)},
                                        RowData(object, code), ButtonRowImage(object));
    m_pListCtrl->scrollToItem(m_pListCtrl->topLevelItem(row));
    ++m_nRows;
    if (isVisible())
        FitToList(); // a clicked row's names show whole, as the rows the editor opened with
    return 1;
}

BOOL CButtonEditorDialog::OfferAs(ButtonListEdit kind, CQuilvaneButton* object, WORD code, BOOL bFromList)
{
    // RowCount() is the number of rows taken so far, so the limit holds while the list loads as
    // well: a ninth activator meets 8 rows and is refused, and EditList then drops it from the
    // list.
    if (!object || !ButtonListTakes(kind, m_pOwner, ObjectOf(object), bFromList, m_pListCtrl->RowCount())) {
        Refuse();
        return 0;
    }
    // The class name before the call is needed: a plain OfferButton would reach the kind's
    // override, which calls OfferAs again without end.
    return CButtonEditorDialog::OfferButton(object, ButtonListRowCode(kind, code), bFromList);
}

// The handle is resolved anew at each call, so the result should not be kept across anything that
// can delete objects.
CQuilvaneButton* CButtonEditorDialog::RowObject(int row) const
{
    return ClickableFromHandle(LPARAM(m_pListCtrl->RowData(row).toList().value(0).toLongLong()));
}

WORD CButtonEditorDialog::RowCode(int row) const
{
    return WORD(m_pListCtrl->RowData(row).toList().value(1).toInt());
}

void CButtonEditorDialog::FitToList()
{
    // A window not shown yet has the framework's default size and its children none: the layout's own size
    // comes first, or the list's margins are taken from the default and the editor opens as wide as the screen.
    if (!isVisible()) {
        adjustSize();
        layout()->activate();
    }
    for (int column = 0; column < m_pListCtrl->columnCount(); ++column)
        m_pListCtrl->FitColumn(column);
    // The room the list needs: its scroll bar, the frame on both sides, and the columns added
    // below.
    int width = m_pListCtrl->verticalScrollBar()->sizeHint().width() + 2 * m_pListCtrl->frameWidth();
    for (int column = 0; column < m_pListCtrl->columnCount(); ++column)
        width += m_pListCtrl->columnWidth(column);
    // Columns adding up to 900 pixels give a list of 720, and very short ones still give 240.
    width = qBound(kMinListWidth, width, kMaxListWidth);
    // An open editor only grows: the user may have widened it.
    if (isVisible())
        width = qMax(width, m_pListCtrl->width());
    // The window keeps what it has beyond the list. A window of 424 with a list of 400 becomes 524
    // when the list needs 500.
    resize(width + (size().width() - m_pListCtrl->width()), height());
}

void CButtonEditorDialog::DeleteSelected()
{
    const int selected = m_pListCtrl->SelectedRow();
    if (selected < 0) {
        Refuse();
        return;
    }
    m_pListCtrl->RemoveRow(selected);
    const int rows = m_pListCtrl->RowCount();
    // The row that moved into the gap is selected, or the new last one, so Delete can be pressed
    // repeatedly. Removing row 4 of five selects row 3; an emptied list selects nothing.
    m_pListCtrl->SelectRow(rows == 0 ? -1 : qMin(selected, rows - 1));
    UpdateDeleteButton();
}

void CButtonEditorDialog::UpdateDeleteButton()
{
    m_pDelete->setEnabled(m_pListCtrl->SelectedRow() >= 0);
}

// A listed object that goes takes its row with it; the owner going ends the editor, whose list went with it.
void CButtonEditorDialog::OnObjectGone(LPARAM handle)
{
    if (handle == m_ownerHandle) {
        // Cleared before done(), because Close() takes a null list as the sign that m_pOwner must
        // no longer be used.
        m_pList = nullptr;
        done(IDCANCEL);
        return;
    }
    // Runs from the last row up, so a removal does not shift rows still to be checked, and does
    // not stop at a match, since one object can fill several rows of a macro.
    for (int row = m_pListCtrl->RowCount() - 1; row >= 0; --row) {
        if (LPARAM(m_pListCtrl->RowData(row).toList().value(0).toLongLong()) == handle)
            m_pListCtrl->RemoveRow(row);
    }
    UpdateDeleteButton();
}

void CButtonEditorDialog::FinishSet()
{
    accept();
}

// Save: the list again from the rows in their order, with the codes they keep; objects the configuration no
// longer holds are left out.
void CButtonEditorDialog::accept()
{
    if (m_pList) {
        // The rows are the only source from here on, so dragged order, deletions and additions all
        // reach the list in one pass.
        m_pList->RemoveAll();
        for (int row = 0; row < m_pListCtrl->RowCount(); ++row) {
            CObject* object = ObjectOf(RowObject(row));
            if (object && ButtonHost().IsButtonOwned(object, 1))
                m_pList->Add(object, StoredCode(RowCode(row)));
        }
    }
    // Ending the dialog must follow the writing: Close() empties the rows and forgets the list.
    CEditorDialog::accept();
}

void CButtonEditorDialog::done(int result)
{
    CEditorDialog::done(result);
    // Closing here as well as in EditList frees the clicks as soon as the dialog ends.
    Close();
}

void CButtonEditorDialog::Close()
{
    if (!m_bOpen)
        return;
    // Cleared before the steps below, so a further call, nested or later, does nothing.
    m_bOpen = false;
    SetClickableGoneListener(this, nullptr);
    m_pListCtrl->RemoveAllRows();
    // The test leaves the claim of another dialog alone.
    if (g_pClickSink == this)
        SetMainClickSink(nullptr);
    // The user may have changed panels to click objects, so the owner's panel comes back to the
    // front. A null list means the owner has gone or the editor never had a list.
    if (g_pMainDlg && m_pList)
        g_pMainDlg->SelectTabOf(m_pOwner);
    m_pList = nullptr;
}

CMacroEditNew::CMacroEditNew()
    : CButtonEditorDialog(KIND_TEXTS{IDS_MACRO_CAPTION, IDS_MACRO_DESCRIPTION, LoadResString(IDS_MACRO_COLUMN),
                                     LoadResString(IDS_ACTION) + QStringLiteral(" ") + LoadResString(IDS_MODIFIER),
                                     kHelpMacro, Registration::WithMainWindow})
{
    m_pInsertDelay->show();
}

BOOL CMacroEditNew::OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList)
{
    return OfferAs(ButtonListEdit::Macro, object, code, bFromList);
}

void CMacroEditNew::InsertDelay()
{
    // Starts at 0 seconds with all four fields open.
    CClickDelayTimeDialog prompt(0, 0, this);
    if (Prompts().RunModal(prompt) != IDOK || !g_pMainDlg)
        return;
    const qint64 delay = JoinDelay(prompt.m_fields);
    if (delay == 0)
        return;
    // The new step goes through the macro rules like a clicked button, with code 0, and can be
    // refused there.
    if (CClickDelayUserButton* step = g_pMainDlg->CreateClickDelayButton(delay))
        OfferButton(step, 0, 0);
}

CActivatorEditNew::CActivatorEditNew()
    : CButtonEditorDialog(KIND_TEXTS{IDS_ACTIVATOR_CAPTION, IDS_ACTIVATOR_DESCRIPTION, LoadResString(IDS_BUTTON),
                                     QString(), kHelpActivators, Registration::None})
{
}

int CActivatorEditNew::EditList(CObject* owner, CUserButtonArray* list)
{
    UINT kind = IDS_BUTTON;
    if (dynamic_cast<CIRDevice*>(owner))
        kind = IDS_DEVICE;
    else if (dynamic_cast<CStateGroup*>(owner))
        kind = IDS_BUTTONGROUP;
    // The owner's kind completes the sentence. It has to be set before the base call, which does
    // not return until the editor has closed.
    SetDescription(LoadResString(IDS_ACTIVATOR_DESCRIPTION) + LoadResString(kind) + QStringLiteral(":"));
    return CButtonEditorDialog::EditList(owner, list);
}

BOOL CActivatorEditNew::OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList)
{
    return OfferAs(ButtonListEdit::Activators, object, code, bFromList);
}

CClusterEditNew::CClusterEditNew()
    : CButtonEditorDialog(KIND_TEXTS{IDS_CLUSTER_CAPTION, IDS_CLUSTER_DESCRIPTION, LoadResString(IDS_BUTTONGROUP),
                                     QString(), kHelpCluster, Registration::None})
{
}

BOOL CClusterEditNew::OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList)
{
    return OfferAs(ButtonListEdit::Cluster, object, code, bFromList);
}

CGetClickDialog::CGetClickDialog() : CEditorDialog(IDD, nullptr)
{
    setWindowTitle(QStringLiteral("Click a Button"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_pPrompt = new QLabel(QStringLiteral("Click the button you want linked to:"), this);
    m_pPrompt->setObjectName(QString::number(IDC_PROMPT));
    m_pPrompt->setWordWrap(true);
    auto* cancel = ToolButton(IDCANCEL, QStringLiteral("Cancel"), 0);
    connect(cancel, &QPushButton::clicked, this, &CEditorDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPrompt);
    layout->addLayout(row);
}

// The prompt is a local object of WaitForClick, so the global sink must not keep pointing at it
// once it is destroyed.
CGetClickDialog::~CGetClickDialog()
{
    if (g_pClickSink == this)
        SetMainClickSink(nullptr);
}

int CGetClickDialog::WaitForClick(CQuilvaneButton*& clicked, const QString& prompt)
{
    if (IsProgramEnding())
        return 1; // as if closed: nobody is left to click
    if (g_bModalEditActive)
        return -1;
    CGetClickDialog dialog;
    if (!SetMainClickSink(&dialog))
        return -1;
    if (g_pMainDlg) {
        g_pMainDlg->Restore();
        // Puts the prompt's top right corner on the main window's: with the right edge at 1000 and
        // a width of 200, its left edge is at 800.
        if (QWidget* main = g_pMainDlg->GetWindow())
            dialog.move(main->frameGeometry().topRight() - QPoint(dialog.sizeHint().width(), 0));
    }
    if (!prompt.isEmpty())
        dialog.m_pPrompt->setText(prompt);
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, [&loop](int result) { loop.exit(result); });
    dialog.show();
    const int result = dialog.isVisible() ? loop.exec() : dialog.result();
    if (result != IDOK || !dialog.m_pClicked)
        return 1;
    // Written only on success; with 1 or -1 the caller's pointer keeps its value.
    clicked = dialog.m_pClicked;
    return 0;
}

BOOL CGetClickDialog::OfferButton(CQuilvaneButton* object, WORD, BOOL)
{
    if (!ClickPromptTakes(ObjectOf(object))) {
        Refuse();
        return 0;
    }
    // Stored before done() ends the wait, because WaitForClick treats IDOK without an object as a
    // cancel.
    m_pClicked = object;
    done(IDOK);
    return 1;
}

void CGetClickDialog::FinishSet()
{
    done(IDCANCEL);
}

void CGetClickDialog::done(int result)
{
    CEditorDialog::done(result);
    if (g_pClickSink == this)
        SetMainClickSink(nullptr);
}

CClickDelayTimeDialog::CClickDelayTimeDialog(qint64 seconds, int mode, QWidget* pParent)
    : CEditorDialog(IDD, pParent, kHelpTopicDelayTimePrompt, Registration::None), m_fields(SplitDelay(seconds)),
      m_nMode(mode)
{
    setWindowTitle(QStringLiteral("Set Delay Time"));
    // The order fixes the index into m_apEdits, on which the mode test below and the ranges in
    // accept() depend.
    const struct {
        int id;
        const char* label;
        int value;
    } fields[] = {{IDC_DAYS, "Days", m_fields.days},
                  {IDC_HOURS, "Hrs", m_fields.hours},
                  {IDC_MINUTES, "Mins", m_fields.minutes},
                  {IDC_SECONDS, "Secs", m_fields.seconds}};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        m_apEdits[i] = new QLineEdit(QString::number(fields[i].value), this);
        m_apEdits[i]->setObjectName(QString::number(fields[i].id));
        // Mode n leaves the first n fields (days first) alone; mode 3 leaves only the seconds.
        m_apEdits[i]->setEnabled(i >= qBound(0, mode, 3));
        grid->addWidget(new QLabel(QString::fromUtf8(fields[i].label), this), 0, i);
        grid->addWidget(m_apEdits[i], 1, i);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(OkCancelRow());
}

void CClickDelayTimeDialog::accept()
{
    // Read into a local copy, so a refused field leaves m_fields unchanged and the dialog open.
    // Locked fields are read too and keep their share of the delay. The largest delay is 10 days,
    // 23:59:59, or 950399 seconds.
    DELAY_FIELDS fields;
    if (!TakeInt(m_apEdits[0], 0, 10, &fields.days) || !TakeInt(m_apEdits[1], 0, 23, &fields.hours) ||
        !TakeInt(m_apEdits[2], 0, 59, &fields.minutes) || !TakeInt(m_apEdits[3], 0, 59, &fields.seconds))
        return;
    m_fields = fields;
    CEditorDialog::accept();
}

void RegisterButtonListEditors()
{
    RegisterClickPrompt(&CGetClickDialog::WaitForClick);
    // Each editor lives on the stack for one call, which works because EditList blocks until the
    // editor is done.
    RegisterButtonListEditor([](ButtonListEdit kind, CObject* owner, CUserButtonArray* list) {
        switch (kind) {
        case ButtonListEdit::Macro: {
            CMacroEditNew editor;
            return editor.EditList(owner, list);
        }
        case ButtonListEdit::Activators: {
            CActivatorEditNew editor;
            return editor.EditList(owner, list);
        }
        case ButtonListEdit::Cluster: {
            CClusterEditNew editor;
            return editor.EditList(owner, list);
        }
        }
        // A kind without a case above counts as cancelled.
        return int(IDCANCEL);
    });
}
