/*
 * Builds the dialogs that list buttons, scheduled events and references one per row, and registers
 * the commands that open them. A row carries two pointers as item data: a key that the dialog's
 * actions get back through RowKey, and the button that the row painter shows. Four of the five
 * viewers add their rows, fit the columns with FitColumns and then call FitWidth, which relies on
 * the column widths being settled; the power-on chooser sizes itself. A changed selection reaches
 * a viewer through the virtual OnItemChanged. The two schedule viewers can also be refilled at any
 * time by a message, so their handlers must not count on a row outliving a refresh.
 */
#include "editors/ButtonViewers.h"

#include "app/AppGlobals.h"
#include "app/ButtonListItem.h"
#include "app/ConfigurationStore.h"
#include "app/GlobalHotKey.h"
#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2Dlg.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/QuilvaneButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/MessageLayer.h"
#include "platform/MulDiv.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <X11/keysym.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>

namespace
{

// Holds the row's key, a pointer stored as an integer. The event schedule stores the address of a
// Row, the other viewers the CObject passed to AddItem, so RowKey's result has to be cast to match
// the viewer.
constexpr int kRowKeyRole = Qt::UserRole;
constexpr int kShownRole = Qt::UserRole + 1; // the button the row names, drawn as its image
constexpr unsigned int kAltMask = 1 << 3;    // Mod1Mask
constexpr int kTabStopCount = 30;
constexpr int kImagePixels = 16;
constexpr int kCellPadding = 2;
constexpr int kImageTextGap = 2;

// The reference panel's width W and height H times units, over 40000 across and 80000 down, to the nearest pixel.
int ScaledX(int units)
{
    // With a panel width of 400, 2500 units give 400 * 2500 / 40000 = 25 pixels.
    return MulDiv(g_nDialogScaleX, units, 40000);
}

int ScaledY(int units)
{
    // With a panel height of 800, 10000 units give 800 * 10000 / 80000 = 100 pixels.
    return MulDiv(g_nDialogScaleY, units, 80000);
}

// Takes positions, not distances: each is rounded on its own, so rounding errors do not add up
// from one stop to the next.
QList<int> ToPixels(const QList<int>& units)
{
    QList<int> pixels;
    for (const int each : units)
        pixels.append(ScaledX(each));
    return pixels;
}

QList<int> EvenTabStops()
{
    // The step is rounded once and then multiplied, which keeps the stops evenly spaced: at a
    // panel width of 400 they run 25, 50, 75 and so on up to 750.
    const int step = ScaledX(2500);
    QList<int> stops;
    for (int i = 1; i <= kTabStopCount; ++i)
        stops.append(i * step);
    return stops;
}

// They line up the fields of a time trigger's summary: the armed mark, the time, the random and one-week marks,
// then a day letter at each stop.
QList<int> SummaryTabStops()
{
    // Positions in panel units. The first four are 800, 5666, 6599 and 7532; the steps below then
    // add 8132, 8932, 9532, 10465, 11065 and 11665.
    QList<int> units{800, 5666, 5666 + 933, 5666 + 2 * 933};
    for (const int step : {600, 800, 600, 933, 600, 600})
        units.append(units.last() + step);
    // Ten stops are set by now; twenty more, 933 units apart and starting at 12598, bring the list
    // to kTabStopCount.
    while (units.size() < kTabStopCount)
        units.append(units.last() + 933);
    return ToPixels(units);
}

// The row's image: an icon button's icon, a bitmap button's picture named by its label; none for the others.
QIcon RowImage(CQuilvaneButton* button)
{
    if (!button)
        return {};
    // Both bits are kept by the mask, so a style with the two set together matches neither case
    // and gets no image.
    switch (button->GetButtonStyle() & (BS_ICON | BS_BITMAP)) {
    case BS_ICON:
        return button->GetIcon(0);
    case BS_BITMAP:
        if (const auto* user = dynamic_cast<CUserButton*>(button)) {
            // A null picture becomes an empty icon, so drawRow and the size hint treat a label
            // without a usable bitmap like a button that has no image.
            const QImage picture = LabelBitmap(user->m_strLabel, QSize(kImagePixels, kImagePixels));
            return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
        }
        return {};
    default:
        return {};
    }
}

// The list of a viewer: each row drawn whole by the main window's list-row painter, its texts expanded at the
// viewer's tab stops.
class CViewerList : public QTreeWidget
{
public:
    // The tab stops are kept by reference, here and in the delegate, so a later assignment to the
    // dialog's list reaches both the painting and the measuring. The drawable callback is asked
    // for a row each time that row is painted.
    CViewerList(const QList<int>& tabStops, std::function<bool(int)> drawable, QWidget* parent)
        : QTreeWidget(parent), m_tabStops(tabStops), m_drawable(std::move(drawable))
    {
        setItemDelegate(new CellSize(m_tabStops, this));
        // The hinted height comes from the font and the image size, not from the row's text, so
        // one measured row can stand for the others.
        setUniformRowHeights(true);
    }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QTreeWidgetItem* entry = topLevelItem(index.row());
        // Asked before the stored button pointer is handed to the painter, because the button may
        // be gone by now. Returning here leaves the row blank.
        if (!entry || !m_drawable(index.row()))
            return;
        const QHeaderView* head = header();
        const int top = option.rect.top();
        const int height = option.rect.height();
        BUTTON_LIST_ITEM item;
        // Starts left of the viewport when the list is scrolled across: a header offset of 40 puts
        // the row at x = -40, still as long as the whole header.
        item.rcRow = QRect(-head->offset(), top, head->length(), height);
        for (int column = 0; column < columnCount(); ++column) {
            // The loop runs over logical columns, while the header tells where each one stands
            // now, so a moved column is painted in its moved place. A 100-pixel column at x = 0
            // gives a label from x = 2, 98 pixels wide; a column narrower than the padding gives
            // width 0, not a negative one.
            item.labels.append(QRect(head->sectionViewportPosition(column) + kCellPadding, top,
                                     std::max(0, head->sectionSize(column) - kCellPadding), height));
            item.texts.append(entry->text(column));
        }
        const QIcon image = entry->icon(kColumnName);
        item.imageIndex = image.isNull() ? 0 : 1;
        item.rcIcon = QRect(item.labels.first().topLeft(), QSize(kImagePixels, kImagePixels));
        // AddRow stored the integer from a CQuilvaneButton pointer, so it must be turned back into
        // that same type. The value is null for a row without a shown button.
        item.object = reinterpret_cast<CQuilvaneButton*>(entry->data(kColumnName, kShownRole).value<quintptr>());
        item.selected = selectionModel()->isSelected(index);
        DrawButtonListItem(*painter, palette(), item, m_tabStops, image);
    }

private:
    static constexpr int kColumnName = CButtonViewerDialog::kColumnName;

    // A cell as wide as its text with the tabs expanded, and its image in the first column.
    class CellSize : public QStyledItemDelegate
    {
    public:
        CellSize(const QList<int>& tabStops, QObject* parent) : QStyledItemDelegate(parent), m_tabStops(tabStops) {}
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            const QFontMetrics metrics(option.font);
            // A copy, because the terminating 0 must not get into the shared stops that the row
            // painter uses.
            QList<int> stops = m_tabStops;
            stops.append(0); // the end of the stops
            int width = metrics.size(Qt::TextSingleLine | Qt::TextExpandTabs, index.data().toString(), 0, stops.data())
                            .width() +
                        2 * kCellPadding;
            // The icon and its gap take 18 pixels more: a 60-pixel name comes to 60 + 4 + 18 = 82
            // with an image and to 64 without.
            if (index.column() == kColumnName && !index.data(Qt::DecorationRole).value<QIcon>().isNull())
                width += kImagePixels + kImageTextGap;
            return QSize(width, std::max(metrics.height(), kImagePixels) + 2);
        }

    private:
        const QList<int>& m_tabStops;
    };

    const QList<int>& m_tabStops;
    std::function<bool(int)> m_drawable;
};

// The window's own numbered messages.
class CViewMessages : public CMessageTarget
{
public:
    CViewMessages(QObject* parent, std::function<LRESULT(UINT)> handler)
        : CMessageTarget(parent), m_handler(std::move(handler))
    {
    }
    // Passes on the message number alone; both parameters are dropped.
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override { return m_handler(message); }

private:
    std::function<LRESULT(UINT)> m_handler;
};

// Null while there is no main window. The mutex has to be recursive: the action handlers hold it
// while IsStillScheduled, and through it IsPending and RefreshList, lock it again on the same
// thread.
std::recursive_mutex* ScheduleLock()
{
    return g_pMainDlg ? &g_pMainDlg->Scheduler().ScheduleLock() : nullptr;
}

// Posts instead of calling, so the handler that reports a change runs on to its end without
// waiting for the main window to act on it. Does nothing without a main window.
void PostToMainWindow(UINT message)
{
    if (g_pMainDlg)
        PostMessage(g_pMainDlg->MessageTarget(), message);
}

// The local time as the schedule shows it; a leading "*" marks a delayed click, a space a time trigger.
QString FormatDue(qint64 due, bool bDelayedClick)
{
    const std::time_t t = due;
    std::tm local{};
    char text[128] = {};
    // Gives an empty text when the time cannot be converted or when the result does not fit the
    // buffer, for which strftime returns 0. The hour is on the 12-hour clock, so 15:05 is written
    // as 03:05 with the locale's PM mark. The tab after the weekday carries the date to the next
    // tab stop, which lines the dates up whatever the weekday's width.
    if (!localtime_r(&t, &local) ||
        std::strftime(text, sizeof text, bDelayedClick ? "*%a,\t%x, %I:%M:%S %p" : " %a,\t%x, %I:%M:%S %p", &local) ==
            0)
        return QString();
    return QString::fromLocal8Bit(text);
}

bool AllowedBy(DWORD option)
{
    // Learn mode allows the action whatever the options say; outside it the given option bit
    // decides.
    return g_bLearnMode || (g_dwOptions & option);
}

} // namespace

// ---- the base

CButtonViewerDialog::CButtonViewerDialog(UINT helpTopic, Registration registration, QWidget* pParent)
    : CEditorDialog(IDD, pParent, helpTopic, registration), m_tabStops(EvenTabStops()),
      m_pList(new CViewerList(
          m_tabStops, [this](int row) { return IsRowDrawable(row); }, this)),
      m_btnDelete(new QPushButton(QStringLiteral("Delete Selection"), this)), m_btnAction(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("Button Viewer"));
    if (g_pMainDlg && g_pMainDlg->GetWindow())
        setWindowIcon(g_pMainDlg->GetWindow()->windowIcon());
    setSizeGripEnabled(true);
    setMinimumSize(ScaledX(10000), ScaledY(10000));
    // Slightly more than the reference panel's width: 424 pixels for a panel of 400. FitWidth
    // leans on these limits, since resize keeps the window within them.
    setMaximumWidth(ScaledX(42384));
    m_pList->setObjectName(QString::number(IDC_LIST));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setColumnCount(3);
    m_pList->setIconSize(QSize(kImagePixels, kImagePixels));
    m_pList->header()->setStretchLastSection(false); // the window is fitted to the columns instead
    SetColumnTitles(LoadResString(2120), QString());
    m_pList->setColumnWidth(kColumnName, ScaledX(8000));
    m_btnDelete->setObjectName(QString::number(IDC_DELETE_SELECTION));
    m_btnAction->setObjectName(QString::number(IDC_ACTION));
    // Off from the start, unlike the delete button; a viewer that uses it has to enable it.
    m_btnAction->setEnabled(false);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of these while the user is in the list.
    for (QPushButton* button : {m_btnDelete, m_btnAction})
        button->setAutoDefault(false);
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDeleteSelection(); });
    connect(m_btnAction, &QPushButton::clicked, this, [this] { OnActionButton(); });
    // The handlers are virtual and called through lambdas, so a derived viewer's override runs
    // without any connection of its own.
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemChanged(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnDelete);
    buttons->addWidget(m_btnAction);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // The list's margins across are what a fitted width leaves beside the columns and the scroll bar.
    const QMargins margins = layout->contentsMargins();
    // The right margin is the rounded total less the rounded left margin, so the two add up to
    // exactly the ScaledX(1200) that FitWidth allows. At a panel width of 510 the left is 8 and
    // the total 15, which leaves 7; rounding 600 units twice would give 16.
    layout->setContentsMargins(ScaledX(600), margins.top(), ScaledX(1200) - ScaledX(600), margins.bottom());
    layout->addWidget(m_pList);
    layout->addLayout(buttons);
}

void CButtonViewerDialog::SetColumnTitles(const QString& first, const QString& text)
{
    // Titles go by logical column, so the order here stays name, text, device even in viewers that
    // move the text column to the front.
    m_pList->setHeaderLabels({first, text, LoadResString(2123)});
}

void CButtonViewerDialog::AddRow(void* key, CQuilvaneButton* shown, const QString& text)
{
    auto* item = new QTreeWidgetItem;
    // Without a shown button the name, device and image stay empty, and the row has just its text
    // and key.
    if (shown) {
        item->setText(kColumnName, shown->GetName(0));
        item->setText(kColumnDevice, shown->GetDeviceName());
        item->setIcon(kColumnName, RowImage(shown));
        item->setData(kColumnName, kShownRole, QVariant::fromValue(reinterpret_cast<quintptr>(shown)));
    }
    item->setText(kColumnText, text);
    item->setData(kColumnName, kRowKeyRole, QVariant::fromValue(reinterpret_cast<quintptr>(key)));
    // m_nRows is both the place of the new row and the running count; AddItem and the power-on
    // chooser find the row just added at m_nRows - 1.
    m_pList->insertTopLevelItem(m_nRows++, item);
    // Into view by scrolling down only, as the columns were.
    const int across = m_pList->horizontalScrollBar()->value();
    m_pList->scrollToItem(item);
    m_pList->horizontalScrollBar()->setValue(across);
}

BOOL CButtonViewerDialog::AddItem(CObject* object, const QString& text)
{
    // The key is stored from a CObject pointer, so whoever reads it back must cast to CObject
    // first and to the derived class after that. A direct cast could give a wrong address if the
    // CObject base does not lie at the start of the object.
    AddRow(object, AsClickable(object), text);
    if (const auto* device = dynamic_cast<CIRDevice*>(object)) // a device: only its name
        m_pList->topLevelItem(m_nRows - 1)->setText(kColumnDevice, device->GetName());
    return 1;
}

void* CButtonViewerDialog::RowKey(int row) const
{
    const QTreeWidgetItem* item = m_pList->topLevelItem(row);
    // A row number out of range, -1 included, finds no item and gives null.
    return item ? reinterpret_cast<void*>(item->data(kColumnName, kRowKeyRole).value<quintptr>()) : nullptr;
}

int CButtonViewerDialog::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.first());
}

BOOL CButtonViewerDialog::DeleteSelectedRows()
{
    const int row = SelectedRow();
    if (row < 0)
        return 0;
    // Taking the item out of the list hands its ownership over, so it has to be deleted here. The
    // object behind the row's key is not touched.
    delete m_pList->takeTopLevelItem(row);
    --m_nRows;
    // The count is already one less here. Of three rows, deleting row 2 selects min(2, 1) = 1 and
    // deleting row 0 selects the new row 0; after the sole row, min(0, -1) = -1 finds no item and
    // nothing is selected.
    if (QTreeWidgetItem* next = m_pList->topLevelItem(std::min(row, m_pList->topLevelItemCount() - 1)))
        next->setSelected(true);
    return 1;
}

void CButtonViewerDialog::ResetList()
{
    // Keeps the vanishing selection from calling OnItemChanged while the list is half torn down.
    // The refresh methods call UpdateButtons themselves once the rows are back.
    const QSignalBlocker quiet(m_pList);
    m_pList->clear();
    m_nRows = 0;
}

void CButtonViewerDialog::SetTabStops(const QList<int>& stops)
{
    // Assigned in place, as the list and its delegate refer to this very object. Column widths are
    // not measured again here, so set the stops before FitColumns runs.
    m_tabStops = stops;
    m_pList->viewport()->update();
}

void CButtonViewerDialog::FitColumns(bool bDeviceMinimum)
{
    for (int column = 0; column < m_pList->columnCount(); ++column)
        m_pList->resizeColumnToContents(column);
    if (bDeviceMinimum)
        m_pList->setColumnWidth(kColumnDevice, std::max(m_pList->columnWidth(kColumnDevice), ScaledX(4500)));
}

void CButtonViewerDialog::FitWidth()
{
    int columns = 0;
    for (int column = 0; column < m_pList->columnCount(); ++column)
        columns += m_pList->columnWidth(column);
    // Room for the vertical scroll bar is counted whether or not it shows, so a list that grows
    // past its height does not cover its last column.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
    // Until it first shows, the dialog has only its layout's height.
    const int height = testAttribute(Qt::WA_Resized) ? this->height() : sizeHint().height();
    // With columns of 300 in all, a frame of 1, a scroll bar of 16 and a panel width of 400, the
    // window becomes 300 + 2 + 16 + 12 = 330 wide.
    resize(columns + 2 * m_pList->frameWidth() + scrollBar + ScaledX(1200), height);
}

void CButtonViewerDialog::OnOpen()
{
    if (g_pMainDlg)
        g_pMainDlg->PositionViewerDialog(this);
}

void CButtonViewerDialog::AskForSelection()
{
    ShowMessage(2032);
}

// ---- the schedule views

CScheduleViewDialog::CScheduleViewDialog(UINT helpTopic, Registration registration, QWidget* pParent)
    : CButtonViewerDialog(helpTopic, registration, pParent), m_pMessages(new CViewMessages(this, [this](UINT message) {
          if (message == UM_REFRESH_SCHEDULE)
              RefreshList();
          return LRESULT(0);
      }))
{
    // No filling here: RefreshList is pure virtual at this level and the derived part does not
    // exist yet, so each derived constructor makes the first call itself.
    AddScheduleView(m_pMessages);
}

CScheduleViewDialog::~CScheduleViewDialog()
{
    // Taken off the list while the target still exists; as a child of the dialog it is deleted
    // later, in the QObject destructor.
    RemoveScheduleView(m_pMessages);
}

// ---- "Timer Event Schedule"

CEventViewDialog::CEventViewDialog(QWidget* pParent)
    : CScheduleViewDialog(kHelpTopic, Registration::None, pParent), m_pHotKey(new CGlobalHotKey(XK_e, kAltMask, this))
{
    setWindowTitle(LoadResString(2132));
    setWindowFlag(Qt::Window); // a task-bar entry of its own
    SetColumnTitles(LoadResString(2120), LoadResString(2133));
    // Changes the order on screen only. The logical numbers stay, so kColumnName and the others
    // still name the same columns.
    List()->header()->moveSection(kColumnText, 0); // Event Time, Button, Device
    List()->headerItem()->setTextAlignment(kColumnText, Qt::AlignRight | Qt::AlignVCenter);
    List()->setColumnWidth(kColumnText, ScaledX(10000));
    DeleteButton()->setText(LoadResString(2134));
    ActionButton()->setText(LoadResString(2135));
    // Another program may have the focus: the window comes forward, then closes as its close box would.
    connect(m_pHotKey, &CGlobalHotKey::activated, this, [this] {
        activateWindow();
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    });
    RefreshList();
    FitWidth();
}

bool CEventViewDialog::HotKeyGrabbed() const
{
    return m_pHotKey->IsGrabbed();
}

void CEventViewDialog::RefreshList()
{
    // The list goes before m_rows, because the keys of its items point into m_rows.
    ResetList();
    m_rows.clear();
    if (std::recursive_mutex* lock = ScheduleLock()) {
        const std::lock_guard hold(*lock);
        CScheduler& scheduler = g_pMainDlg->Scheduler();
        for (CUserButton* button : scheduler.TimeTriggers()) {
            qint64 due = 0;
            // A trigger that reports no fire time gets no row.
            if (button->m_timeTrigger.GetFireTime(due))
                m_rows.append({button, nullptr, due});
        }
        for (int i = 0; i < scheduler.GetClickDelayEventCount(); ++i) {
            CClickDelayEvent* event = scheduler.GetClickDelayEvent(i);
            m_rows.append({nullptr, event, event->m_tDue});
        }
        // Stable, so among equal due times the triggers, which were added first, stay ahead of the
        // delayed clicks.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.due < b.due; });
        for (Row& row : m_rows) {
            // The address of a row is taken only now that m_rows is complete and sorted; an append
            // or a sort after this would leave the keys pointing at the wrong entries.
            AddRow(&row, row.trigger ? row.trigger : AsClickable(row.event->m_pButton),
                   FormatDue(row.due, row.event != nullptr));
        }
    }
    FitColumns(true);
    UpdateButtons();
}

const CEventViewDialog::Row* CEventViewDialog::RowAt(int row) const
{
    return static_cast<const Row*>(RowKey(row));
}

bool CEventViewDialog::IsPending(int row) const
{
    // Reads the entry itself, which m_rows owns, but compares the trigger or event by address
    // alone. The object may already be destroyed, so it must not be dereferenced until it is found
    // in the schedule.
    const Row* entry = RowAt(row);
    std::recursive_mutex* lock = ScheduleLock();
    if (!entry || !lock)
        return false;
    const std::lock_guard hold(*lock);
    CScheduler& scheduler = g_pMainDlg->Scheduler();
    if (entry->trigger)
        return scheduler.TimeTriggers().contains(entry->trigger);
    for (int i = 0; i < scheduler.GetClickDelayEventCount(); ++i) {
        if (scheduler.GetClickDelayEvent(i) == entry->event)
            return true;
    }
    return false;
}

bool CEventViewDialog::IsRowDrawable(int row)
{
    // Runs inside drawRow, where filling the list at once would delete the items being painted;
    // hence the queued call below.
    if (IsPending(row))
        return true;
    // Filled afresh once the painting is over.
    QMetaObject::invokeMethod(this, &CEventViewDialog::RefreshList, Qt::QueuedConnection);
    return false;
}

BOOL CEventViewDialog::IsStillScheduled(int row)
{
    if (IsPending(row))
        return 1;
    Refuse();
    // Replaces the items and m_rows, so after a 0 the row number and any Row pointer are stale and
    // the caller must leave at once, as the callers here do.
    RefreshList();
    return 0;
}

void CEventViewDialog::UpdateButtons()
{
    // Both are switched off first, so that the early return leaves them off.
    DeleteButton()->setEnabled(false);
    ActionButton()->setEnabled(false);
    const int row = SelectedRow();
    // IsStillScheduled may refill the list, and RefreshList calls this method again. That inner
    // call finds nothing selected and returns here, which ends the recursion; the outer one then
    // leaves as well.
    if (row < 0 || !IsStillScheduled(row))
        return;
    const std::lock_guard hold(*ScheduleLock());
    ActionButton()->setEnabled(AllowedBy(OPT_ALLOW_EVENT_CANCEL));
    // A delayed click has no trigger to disable, so the button stays off for it even when the
    // option allows the action.
    DeleteButton()->setEnabled(RowAt(row)->trigger && AllowedBy(OPT_ALLOW_TRIGGER_TOGGLE));
}

void CEventViewDialog::OnActionButton()
{
    const int row = SelectedRow();
    if (row < 0) {
        AskForSelection();
        return;
    }
    bool bNoNextEvent = false;
    {
        // Decided under the lock; the message waits until it is released, so that the scheduler never
        // waits on the user.
        const std::lock_guard hold(*ScheduleLock());
        // The lock taken above also covers the change below, so the entry cannot leave the
        // schedule between this check and its use.
        if (!IsStillScheduled(row))
            return;
        const Row* entry = RowAt(row);
        CScheduler& scheduler = g_pMainDlg->Scheduler();
        // A row holds either an event or a trigger. A delayed click is taken out of the schedule,
        // except for a device's power-on wait, which is made due now instead; a trigger stays
        // listed and has its next fire computed.
        if (entry->event) {
            if (dynamic_cast<CDeviceDelayButton*>(entry->event->m_pButton))
                entry->event->m_tDue = scheduler.Now(); // a power-on wait ends at the next tick
            else
                scheduler.RemoveClickDelayEvent(entry->event);
        } else if (!entry->trigger->m_timeTrigger.ComputeNextFire(0)) {
            bNoNextEvent = true;
        }
    }
    if (bNoNextEvent)
        Prompts().MessageBox(LoadResString(2136), LoadResString(2137), MB_OK | MB_ICONSTOP);
    PostToMainWindow(UM_SCHEDULE_CHANGED);
}

void CEventViewDialog::OnDeleteSelection()
{
    const int row = SelectedRow();
    if (row < 0) {
        AskForSelection();
        return;
    }
    {
        const std::lock_guard hold(*ScheduleLock());
        if (!IsStillScheduled(row))
            return;
        // A delayed click is refused, since it has no trigger to disable. The messages below are
        // posted in either case, after the lock is released.
        if (CUserButton* trigger = RowAt(row)->trigger)
            trigger->m_timeTrigger.Enable(0);
        else
            Refuse();
    }
    PostToMainWindow(UM_SCHEDULE_CHANGED);
    PostToMainWindow(UM_REFRESH_SCHEDULE);
}

// ---- "Time Trigger Summary"

CTimeTriggerViewDialog::CTimeTriggerViewDialog(QWidget* pParent)
    : CScheduleViewDialog(kHelpTopic, Registration::WithMainWindow, pParent)
{
    setWindowTitle(LoadResString(2308));
    SetColumnTitles(LoadResString(2120), LoadResString(2309));
    List()->header()->moveSection(kColumnText, 0); // Schedule, Button, Device
    DeleteButton()->setText(LoadResString(2292));
    ActionButton()->setText(LoadResString(2310));
    // Set before the first fill, because RefreshList measures the columns with these stops.
    SetTabStops(SummaryTabStops());
    RefreshList();
    FitWidth();
}

void CTimeTriggerViewDialog::RefreshList()
{
    ResetList();
    if (std::recursive_mutex* lock = ScheduleLock()) {
        const std::lock_guard hold(*lock);
        // A copy of its own, so that sorting does not reorder the scheduler's list.
        QList<CUserButton*> buttons = g_pMainDlg->Scheduler().TimeTriggers();
        // Earliest next fire first; those without one last.
        const auto key = [](CUserButton* button) {
            qint64 due = 0;
            // The largest value stands for "no next fire" and sorts such triggers behind any real
            // time; the stable sort keeps them in the scheduler's order among themselves.
            return button->m_timeTrigger.GetFireTime(due) ? due : std::numeric_limits<qint64>::max();
        };
        std::stable_sort(buttons.begin(), buttons.end(),
                         [&key](CUserButton* a, CUserButton* b) { return key(a) < key(b); });
        for (CUserButton* button : buttons) {
            QString summary;
            button->m_timeTrigger.FormatSummary(summary);
            AddItem(button, summary);
        }
    }
    FitColumns(true);
    UpdateButtons();
}

CUserButton* CTimeTriggerViewDialog::SelectedButton() const
{
    const int row = SelectedRow();
    // Goes back through CObject, the type the key was stored from in AddItem.
    return row < 0 ? nullptr : static_cast<CUserButton*>(static_cast<CObject*>(RowKey(row)));
}

void CTimeTriggerViewDialog::UpdateButtons()
{
    DeleteButton()->setEnabled(false);
    ActionButton()->setEnabled(false);
    CUserButton* button = SelectedButton();
    std::recursive_mutex* lock = ScheduleLock();
    if (!button || !lock)
        return;
    const std::lock_guard hold(*lock);
    // Both ways are the one option "Always allow Disable/Enable of Time Triggers from Viewers".
    const bool allowed = AllowedBy(OPT_ALLOW_TRIGGER_TOGGLE);
    // At most one of the two is on: an armed trigger can be disabled, an unarmed one enabled.
    if (button->m_timeTrigger.IsArmed())
        DeleteButton()->setEnabled(allowed);
    else
        ActionButton()->setEnabled(allowed);
}

void CTimeTriggerViewDialog::Enable(BOOL bEnable)
{
    CUserButton* button = SelectedButton();
    if (!button) {
        AskForSelection();
        return;
    }
    const std::lock_guard hold(*ScheduleLock());
    button->m_timeTrigger.Enable(bEnable);
    QString summary;
    button->m_timeTrigger.FormatSummary(summary);
    // Just the text of this row is rewritten, so the selection stays and the user can switch the
    // same trigger back at once. The row also keeps its place, even if its next fire now belongs
    // elsewhere in the order.
    List()->topLevelItem(SelectedRow())->setText(kColumnText, summary);
    UpdateButtons();
    // Enabling or disabling can change which event comes next, so the scheduler is told to set its
    // wakeup again, still under the lock.
    g_pMainDlg->Scheduler().ScheduleNextWakeup(0);
}

// ---- "Key Triggers"

CDevLevKeyTrigDialog::CDevLevKeyTrigDialog(CIRDevice* device, QWidget* pParent)
    : CButtonViewerDialog(kHelpTopic, Registration::WithMainWindow, pParent), m_pDevice(device)
{
    setWindowTitle(LoadResString(2130));
    SetColumnTitles(LoadResString(2120), LoadResString(2131));
    List()->header()->moveSection(kColumnText, 0); // Key Trigger, Button, Device
    ActionButton()->hide();
    // Every device: a key trigger entry may name a button that no device holds any more.
    QList<CIRDevice*> all;
    if (g_pMainDlg && g_pMainDlg->GetConfigurationStore())
        all = g_pMainDlg->GetConfigurationStore()->GetDevices();
    const QList<CIRDevice*> devices = device ? QList<CIRDevice*>{device} : all;
    QList<CUserButton*> buttons;
    for (CIRDevice* each : devices) {
        // Walks a copy, because DropKeyTrigger below may change the device's own list during the
        // loop.
        for (CUserButton* button : QList<CUserButton*>(each->GetKeyTriggers())) {
            // Known by its address only until a device is found to hold it.
            if (std::any_of(all.cbegin(), all.cend(), [button](CIRDevice* d) { return d->Contains(button); }))
                buttons.append(button);
            else
                each->DropKeyTrigger(button);
        }
    }
    // Sorted by code for a single device only. The list of all devices keeps the buttons device by
    // device, in the order they were found.
    if (device) {
        std::stable_sort(buttons.begin(), buttons.end(), [](const CUserButton* a, const CUserButton* b) {
            return a->m_dwKeyTrigger < b->m_dwKeyTrigger;
        });
    }
    for (CUserButton* button : buttons)
        AddItem(button, FormatHotkeyText(button->m_dwKeyTrigger));
    FitColumns(true);
    FitWidth();
    // Adding rows selects nothing, so no selection signal has come yet, and the delete button
    // would otherwise start enabled.
    OnItemChanged();
}

void CDevLevKeyTrigDialog::OnItemChanged()
{
    DeleteButton()->setEnabled(SelectedRow() >= 0 && g_bLearnMode);
}

void CDevLevKeyTrigDialog::OnDeleteSelection()
{
    const int row = SelectedRow();
    if (row < 0) {
        AskForSelection();
        return;
    }
    auto* button = static_cast<CUserButton*>(static_cast<CObject*>(RowKey(row)));
    // Cleared before the registration is updated, so that the update works from a button without a
    // key trigger. The button itself stays; only its trigger and its row go.
    button->m_dwKeyTrigger = 0;
    button->UpdateKeyTriggerRegistration();
    DeleteSelectedRows();
}

// ---- "Show References"

CButtonReferencesDialog::CButtonReferencesDialog(CObject* target, QWidget* pParent)
    : CButtonViewerDialog(kHelpTopic, Registration::WithMainWindow, pParent), m_pTarget(target)
{
    setWindowTitle(LoadResString(2368));
    SetColumnTitles(LoadResString(2222), LoadResString(2365));
    DeleteButton()->hide();
    ActionButton()->hide();
    if (g_pMainDlg && target) {
        // A referrer reporting the same kind twice in a row is listed once.
        CObject* lastObject = nullptr;
        UINT lastKind = 0;
        g_pMainDlg->CountReferences(target, [&](CObject* referrer, UINT kind) {
            // Compares with the previous report alone: the same referrer and kind reported twice
            // running gives one row, but A, B, A gives three.
            if (referrer == lastObject && kind == lastKind)
                return;
            lastObject = referrer;
            lastKind = kind;
            // The kind doubles as the number of the string that describes it. A device as referrer
            // has its name put in the device column by AddItem.
            AddItem(referrer, LoadResString(kind));
        });
    }
    FitColumns();
    FitWidth();
    CQuilvaneButton* shown = AsClickable(target);
    auto* icon = new QLabel(this);
    icon->setObjectName(QString::number(IDC_TARGET_ICON));
    // Only an icon button shows an image here. For a bitmap button, or a target that is not a
    // button, the label stays empty and is hidden below.
    if (shown && (shown->GetButtonStyle() & BS_ICON))
        icon->setPixmap(shown->GetIcon(0).pixmap(kImagePixels, kImagePixels));
    icon->setVisible(!icon->pixmap().isNull());
    auto* name = new QLabel(shown ? shown->GetName(0) : QString(), this);
    name->setObjectName(QString::number(IDC_TARGET_NAME));
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(icon);
    targetRow->addWidget(name, 1);
    // Puts the target's icon and name above the list. The cast relies on the base constructor
    // having installed a QVBoxLayout; change both together.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, targetRow);
}

// ---- "Select Power-On Button"

CStateButtonViewerDialog::CStateButtonViewerDialog(CIRDevice* device, CObject* chosen, QWidget* pParent)
    : CButtonViewerDialog(kHelpTopic, Registration::WithMainWindow, pParent), m_pChosen(chosen), m_pDevice(device)
{
    setWindowTitle(LoadResString(2291));
    SetColumnTitles(LoadResString(2120), device ? device->GetName() : QString());
    DeleteButton()->setText(LoadResString(2292));
    ActionButton()->setText(LoadResString(2293));
    // This viewer does not follow the selection, so the button is on throughout and OnActionButton
    // checks for a selected row itself.
    ActionButton()->setEnabled(true);
    // A null device ends the loop at once and leaves the list empty. Items that are not state
    // groups give a null group, which skips the inner loop.
    for (int i = 0; device && i < device->GetItemCount(); ++i) {
        auto* group = dynamic_cast<CStateGroup*>(device->GetItemAt(i));
        for (int b = 0; group && b < group->GetButtonCount(); ++b) {
            CObject* button = group->GetItemAt(b);
            AddItem(button, AsClickable(button)->GetDeviceName());
            if (button == chosen)
                List()->setCurrentItem(List()->topLevelItem(m_nRows - 1));
        }
    }
    List()->resizeColumnToContents(kColumnName);
    List()->resizeColumnToContents(kColumnText);
    // Only the name and text columns are measured; the device column is left out of the width. The
    // 2200 units are the allowance beside them, 55 pixels at a panel width of 400.
    const int wanted = List()->columnWidth(kColumnName) + List()->columnWidth(kColumnText) + ScaledX(2200);
    resize(std::max(wanted, sizeHint().width()), sizeHint().height());
}

void CStateButtonViewerDialog::OnActionButton()
{
    const int row = SelectedRow();
    if (row < 0) {
        AskForSelection();
        return;
    }
    m_pChosen = static_cast<CObject*>(RowKey(row));
    accept();
}

void CStateButtonViewerDialog::OnDeleteSelection()
{
    List()->clearSelection();
    // Accepted with a null choice, which lets the caller tell "no power button" from a cancelled
    // dialog; cancelling leaves m_pChosen as it was passed in.
    m_pChosen = nullptr;
    accept();
}

// ---- opening them

namespace
{

// A summary viewer does not open over the property sheet: the sheet closes and the command comes again once the
// sheet's loop has ended.
bool WaitsForPropSheet(UINT command)
{
    // False means the caller may open its dialog now; true means the command has been posted again
    // and the caller must return without opening anything.
    if (!g_pActivePropSheet || !g_pMainDlg)
        return false;
    PanelHost().ClosePropSheet();
    PostMessage(g_pMainDlg->MessageTarget(), WM_COMMAND, command, 0);
    return true;
}

// The device is not kept across a wait for the property sheet. Only the command is repeated, and
// its handler looks up the current device afresh.
void RunKeyTriggers(UINT command, CIRDevice* device, QWidget* parent)
{
    if (WaitsForPropSheet(command))
        return;
    CDevLevKeyTrigDialog triggers(device, parent);
    Prompts().RunModal(triggers);
}

} // namespace

void RegisterButtonViewers()
{
    RegisterViewerCommand(ID_VIEW_EVENT_SCHEDULE, [](QWidget* parent) {
        // The command opens the view, and closes it when it is open.
        static QPointer<CEventViewDialog> open;
        // A view that has ended waits for its deletion; it counts as closed.
        if (open && open->isVisible()) {
            // Ends the view through the finished signal, which schedules its deletion; the
            // QPointer turns null once that has happened.
            open->reject();
            return;
        }
        open = new CEventViewDialog; // no owner: a task-bar entry of its own
        // The view is modeless and has no parent to delete it, so it deletes itself after it
        // finishes.
        QObject::connect(open, &QDialog::finished, open, &QObject::deleteLater);
        // Without an owner the view would outlive the parent window, so the parent's destruction
        // closes it.
        if (parent)
            QObject::connect(parent, &QObject::destroyed, open, &QDialog::reject);
        open->show();
        open->raise();
        open->activateWindow();
    });
    // On the object the property sheet shows.
    RegisterViewerCommand(ID_SHOW_REFERENCES, [](QWidget* parent) {
        // Without an object in the property sheet the command does nothing.
        if (CObject* shown = PanelHost().GetPropSheetObject()) {
            CButtonReferencesDialog references(shown, parent);
            Prompts().RunModal(references);
        }
    });
    RegisterViewerCommand(ID_VIEW_KEY_TRIGGERS,
                          [](QWidget* parent) { RunKeyTriggers(ID_VIEW_KEY_TRIGGERS, nullptr, parent); });
    // The device tab menu's: the current device's only.
    RegisterViewerCommand(ID_VIEW_DEVICE_KEY_TRIGGERS, [](QWidget* parent) {
        // With no main window or no current device nothing opens. Passing null on would list the
        // key triggers of every device instead.
        if (CIRDevice* device = g_pMainDlg ? g_pMainDlg->GetCurrentDevice() : nullptr)
            RunKeyTriggers(ID_VIEW_DEVICE_KEY_TRIGGERS, device, parent);
    });
    RegisterViewerCommand(ID_VIEW_TIME_TRIGGERS, [](QWidget* parent) {
        if (WaitsForPropSheet(ID_VIEW_TIME_TRIGGERS))
            return;
        CTimeTriggerViewDialog summary(parent);
        Prompts().RunModal(summary);
    });
}
