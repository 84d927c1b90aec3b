/*
 * Edits the X10 part of one signal as a list of rows, each holding its 32-bit entry as row data
 * beside the text. Rows come from the Set buttons, the signal itself, the clipboard or signals
 * heard on a dongle slot; the last three go through AppendSequence(). WriteEntries() turns the
 * rows back into bytes, for Copy and for Save. The opener fills in the dialog's members before it
 * runs, and its signal is changed only by accept(). While listening, the driver's receive window
 * is swapped for m_pReceiver, and StopListening() must put the former one back before the dialog
 * goes.
 */
#include "editors/X10SetupDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/Base_IO.h"
#include "drivers/IRSignal.h"
#include "drivers/Serial_IO.h"
#include "editors/DataCheck.h"
#include "editors/DragList.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "platform/MessageLayer.h"
#include "platform/MulDiv.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace X10Entries;

namespace
{

constexpr UINT IDS_CANT_TRAIN = 2010;
constexpr UINT IDS_INFO = 2020;
constexpr UINT IDS_TIP_COPY = 2086;
constexpr UINT IDS_TIP_CLEAR = 2087;
constexpr UINT IDS_TIP_LISTEN = 2089;
constexpr UINT IDS_TIP_DESCRIPTION = 2091;
constexpr UINT IDS_TIP_PASTE = 2093;
constexpr UINT IDS_TIP_ENTRIES = 2094;
constexpr UINT IDS_TIP_SET_ADDRESS = 2095;
constexpr UINT IDS_TIP_SET_FUNCTION = 2096;
constexpr UINT IDS_TIP_HOUSE = 2097;
constexpr UINT IDS_TIP_UNIT = 2098;
constexpr UINT IDS_TIP_FUNCTION = 2099;
constexpr UINT IDS_TIP_VALUE = 2100;
constexpr UINT IDS_TIP_DELETE = 2101;
constexpr UINT IDS_SET_X10 = 2312;
constexpr UINT IDS_SIGNAL_DATA = 2313;
constexpr UINT IDS_ADDR = 2314;
constexpr UINT IDS_FUNC = 2315;
constexpr int kAddrColumnDlu = 2600; // x g_nDialogScaleX / 40000
constexpr int kDataColumnDlu = 6800;

// Hands the listened interface's UM_SIGNAL_RECEIVED to the dialog.
class CListenReceiver : public CMessageTarget
{
public:
    explicit CListenReceiver(CX10SetupDialog& dialog) : CMessageTarget(&dialog), m_dialog(dialog) {}
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override
    {
        return message == UM_SIGNAL_RECEIVED ? m_dialog.OnSignalReceived(lParam) : 0;
    }

private:
    CX10SetupDialog& m_dialog;
};

// The clipboard is the main window's learned signal, so it is null without a main window; callers
// check for that.
CIRSignal* Clipboard()
{
    return g_pMainDlg ? g_pMainDlg->GetLearnedSignal() : nullptr;
}

} // namespace

CX10SetupDialog::CX10SetupDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent), m_house(AddList(IDC_HOUSE, IDS_TIP_HOUSE)), m_unit(AddList(IDC_UNIT, IDS_TIP_UNIT)),
      m_function(AddList(IDC_FUNCTION, IDS_TIP_FUNCTION)), m_value(AddList(IDC_VALUE, IDS_TIP_VALUE)),
      m_list(new CDragListCtrl({QStringLiteral("A/F"), LoadResString(IDS_SIGNAL_DATA)}, this)),
      m_info(new QLabel(this)), m_edDescription(new QLineEdit(this)), m_pReceiver(new CListenReceiver(*this))
{
    setWindowTitle(QStringLiteral("X10 Setup"));
    // Rows are added in the order of the X10Entries tables, because the list indexes are passed
    // straight on as row numbers.
    for (int row = 0; row < kCodeRows; ++row) {
        m_house->addItem(HouseText(row));
        m_unit->addItem(UnitText(row));
    }
    for (const FunctionRow& function : kFunctions)
        m_function->addItem(QLatin1String(function.text));
    // A function chosen by the user brings its values; one shown for a row brings them through ShowLists.
    connect(m_function, &QComboBox::activated, this, &CX10SetupDialog::FillValueList);

    m_list->setObjectName(QString::number(IDC_ENTRIES));
    m_list->setToolTip(LoadResString(IDS_TIP_ENTRIES));
    m_list->setColumnWidth(0, MulDiv(g_nDialogScaleX, kAddrColumnDlu, 40000));
    m_list->setColumnWidth(1, MulDiv(g_nDialogScaleX, kDataColumnDlu, 40000));
    connect(m_list, &CDragListCtrl::Changed, this, [this](bool bSelected) { m_delete->setEnabled(bSelected); });
    // A row selected by the keyboard or by a drag can be deleted too.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_delete->setEnabled(m_list->SelectedRow() >= 0); });
    connect(m_list, &CDragListCtrl::KeyDown, this, [this](int key) {
        if (key == Qt::Key_Delete)
            OnDeleteSelected();
    });
    m_info->setObjectName(QString::number(IDC_INFO));
    m_info->setWordWrap(true);
    m_edDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_edDescription->setToolTip(LoadResString(IDS_TIP_DESCRIPTION));

    QPushButton* setAddress =
        ToolButton(IDC_SET_ADDRESS, QStringLiteral("Set Address"), IDS_TIP_SET_ADDRESS, &CX10SetupDialog::OnSetAddress);
    QPushButton* setFunction = ToolButton(IDC_SET_FUNCTION, QStringLiteral("Set Function"), IDS_TIP_SET_FUNCTION,
                                          &CX10SetupDialog::OnSetFunction);
    m_copy = ToolButton(IDC_COPY, QStringLiteral("Copy"), IDS_TIP_COPY, &CX10SetupDialog::OnCopy);
    m_paste = ToolButton(IDC_PASTE, QStringLiteral("Paste"), IDS_TIP_PASTE, &CX10SetupDialog::OnPaste);
    m_listen = ToolButton(IDC_LISTEN, QStringLiteral("Listen"), IDS_TIP_LISTEN, &CX10SetupDialog::OnListen);
    m_listen->setCheckable(true);
    // Stays off until OnOpen() knows whether there is a slot to listen on.
    m_listen->setEnabled(false);
    m_clear = ToolButton(IDC_CLEAR, QStringLiteral("Clear"), IDS_TIP_CLEAR, &CX10SetupDialog::OnClear);
    m_delete =
        ToolButton(IDC_DELETE, QStringLiteral("Delete Selected"), IDS_TIP_DELETE, &CX10SetupDialog::OnDeleteSelected);

    auto* choose = new QGridLayout;
    choose->addWidget(new QLabel(QStringLiteral("House:"), this), 0, 0);
    choose->addWidget(m_house, 0, 1);
    choose->addWidget(new QLabel(QStringLiteral("Device:"), this), 0, 2);
    choose->addWidget(m_unit, 0, 3);
    choose->addWidget(setAddress, 0, 4);
    choose->addWidget(new QLabel(QStringLiteral("Function:"), this), 1, 0);
    choose->addWidget(m_function, 1, 1);
    choose->addWidget(m_value, 1, 2, 1, 2);
    choose->addWidget(setFunction, 1, 4);

    auto* sequence = new QGroupBox(QStringLiteral("X10 Signal Sequence"), this);
    auto* sequenceRows = new QHBoxLayout(sequence);
    sequenceRows->addWidget(m_list, 1);
    auto* tools = new QVBoxLayout;
    for (QPushButton* button : {m_copy, m_paste, m_listen, m_clear, m_delete})
        tools->addWidget(button);
    tools->addStretch();
    sequenceRows->addLayout(tools);

    auto* description = new QHBoxLayout;
    description->addWidget(new QLabel(QStringLiteral("Description:"), this));
    description->addWidget(m_edDescription, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choose);
    layout->addWidget(sequence, 1);
    layout->addWidget(m_info);
    layout->addLayout(description);
    layout->addLayout(OkCancelRow());
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("Save"));
}

// Covers a dialog destroyed without done(); after done() the call does nothing.
CX10SetupDialog::~CX10SetupDialog()
{
    StopListening();
}

QComboBox* CX10SetupDialog::AddList(int id, UINT tipId)
{
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    list->setToolTip(LoadResString(tipId));
    return list;
}

void CX10SetupDialog::OnOpen()
{
    m_listen->setEnabled(m_nListenSlot >= 0);
    m_strDescription = m_pSignal ? m_pSignal->GetName() : QString();
    m_edDescription->setText(m_strDescription);
    // Typing stops at the limit; a longer name kept from before is refused when taken.
    if (m_strDescription.size() <= kDescriptionMaxChars)
        m_edDescription->setMaxLength(kDescriptionMaxChars);
    setWindowTitle(LoadResString(IDS_SET_X10) + QLatin1Char(' ') + m_strRole);
    m_strInfo = LoadResString(IDS_INFO).arg(m_strRole);
    m_info->setText(m_strInfo);
    // Placed at the size its texts take.
    FitToTexts();
    if (m_rcAt.right > m_rcAt.left && m_rcAt.bottom > m_rcAt.top)
        PlaceAt(m_rcAt);
    m_house->setCurrentIndex(0);
    m_unit->setCurrentIndex(0);
    m_function->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, so the values are filled by hand. The lists need
    // valid rows before AppendSequence() starts from them.
    FillValueList(0);
    if (m_pSignal && !m_pSignal->IsEmpty(kX10Part)) {
        QByteArray bytes;
        m_pSignal->GetData(bytes, kX10Part);
        AppendSequence(bytes);
    }
    UpdateButtons();
}

// Copy and Save both call this first, as WriteEntries() takes the name from m_strDescription and
// not from the edit.
bool CX10SetupDialog::TakeValues()
{
    return TakeText(m_edDescription, kDescriptionMaxChars, &m_strDescription);
}

ListState CX10SetupDialog::Lists() const
{
    return {m_house->currentIndex(), m_unit->currentIndex(), m_function->currentIndex(), m_value->currentIndex()};
}

// The value has to be set last: FillValueList() empties the list and selects row 0. When the
// function is unchanged, the list already holds its values and is not filled again.
void CX10SetupDialog::ShowLists(const ListState& lists)
{
    m_house->setCurrentIndex(lists.house);
    m_unit->setCurrentIndex(lists.unit);
    if (lists.function != m_function->currentIndex()) {
        m_function->setCurrentIndex(lists.function);
        FillValueList(lists.function);
    }
    m_value->setCurrentIndex(lists.value);
}

void CX10SetupDialog::FillValueList(int functionRow)
{
    m_value->clear();
    for (const ValueRow& value : ValueRows(functionRow))
        m_value->addItem(value.text, value.data);
    m_value->setCurrentIndex(0);
}

// The entry is kept as the row's data, and the text is for display only. WriteEntries() reads the
// data back in row order, so the order of the rows is the order in which entries are written.
void CX10SetupDialog::AddRow(quint32 entry, const QString& text)
{
    m_list->AddRow({LoadResString(IsAddress(entry) ? IDS_ADDR : IDS_FUNC), text}, entry);
}

// Adds below the rows already there. Reading starts from where the lists stand, so a part that
// holds only an address moves house and unit and leaves function and value. The lists are moved
// once, after the last row; bytes from the first unreadable entry on are not added.
void CX10SetupDialog::AppendSequence(const QByteArray& bytes)
{
    ListState lists = Lists();
    for (const Row& row : ReadSequence(bytes, &lists))
        AddRow(row.entry, row.text);
    ShowLists(lists);
    m_list->FitColumn(1);
}

void CX10SetupDialog::ShowEnd()
{
    if (m_list->RowCount() > 0)
        m_list->scrollToItem(m_list->topLevelItem(m_list->RowCount() - 1));
}

// To be called after each change of the rows or the clipboard: Paste depends on the clipboard
// alone, Clear and Copy on the list having rows.
void CX10SetupDialog::UpdateButtons()
{
    m_delete->setEnabled(m_list->SelectedRow() >= 0);
    const CIRSignal* clipboard = Clipboard();
    m_paste->setEnabled(clipboard && !clipboard->IsEmpty(kX10Part));
    const bool bRows = m_list->RowCount() > 0;
    m_clear->setEnabled(bRows);
    m_copy->setEnabled(bRows);
}

void CX10SetupDialog::OnSetAddress()
{
    const quint32 entry = AddressEntry(m_house->currentIndex(), m_unit->currentIndex());
    ListState lists = Lists();
    AddRow(entry, EntryText(entry, &lists));
    m_list->FitColumn(1);
    ShowEnd();
    UpdateButtons();
}

// A list with no selection gives row -1, which FunctionEntry() clamps to the first row.
// ShowLists() then puts the function and value lists on the rows actually used.
void CX10SetupDialog::OnSetFunction()
{
    const ListState chosen = Lists();
    const quint32 entry = FunctionEntry(chosen.function, chosen.value, chosen.house, chosen.unit);
    ListState lists = chosen;
    AddRow(entry, EntryText(entry, &lists));
    ShowLists(lists);
    m_list->FitColumn(1);
    ShowEnd();
    UpdateButtons();
}

// Null both for a slot out of range, such as a negative one, and for a slot with no driver.
CBase_IO* CX10SetupDialog::ListenDriver() const
{
    return m_nListenSlot >= 0 && m_nListenSlot < kDongleSlotCount ? theApp.m_aDongleSlots[m_nListenSlot].pDriver
                                                                  : nullptr;
}

void CX10SetupDialog::OnListen()
{
    // The button is toggled here, not by the click.
    m_listen->setChecked(m_bListening);
    if (m_bListening) {
        StopListening();
        return;
    }
    CBase_IO* driver = ListenDriver();
    if (!driver) {
        ShowMessage(IDS_CANT_TRAIN, MB_OK | MB_ICONSTOP);
        return;
    }
    driver->StartLearn(nullptr, m_nBand);
    // The driver hands back its earlier receive window, which is kept for StopListening() to
    // restore. m_bListening is set only after both driver calls, as it tells StopListening() that
    // there is something to undo.
    m_pPrevReceiveWnd = driver->SetReceiveWindow(m_pReceiver);
    m_bListening = true;
    m_listen->setChecked(true);
}

// Runs from the button, done() and the destructor; the flag makes a repeated call return at once.
// If the slot no longer has a driver, only the dialog's own state is reset.
void CX10SetupDialog::StopListening()
{
    if (!m_bListening)
        return;
    m_bListening = false;
    if (CBase_IO* driver = ListenDriver()) {
        driver->EndLearn();
        driver->SetReceiveWindow(m_pPrevReceiveWnd);
    }
    m_pPrevReceiveWnd = nullptr;
    m_listen->setChecked(false);
}

// The message carries the address of the slot that received, and a slot other than the listened
// one is answered with 1. Listening is not ended here, so several signals can be added one after
// another.
LRESULT CX10SetupDialog::OnSignalReceived(LPARAM slot)
{
    if (m_nListenSlot < 0 || m_nListenSlot >= kDongleSlotCount || slot != LPARAM(&theApp.m_aDongleSlots[m_nListenSlot]))
        return 1;
    CBase_IO* driver = ListenDriver();
    // The received signal is owned here from now on and freed on every return.
    const std::unique_ptr<CIRSignal> received(driver ? driver->GetReceivedSignal() : nullptr);
    if (!received)
        return 0;
    if (!received->IsEmpty(kX10Part)) {
        QByteArray bytes;
        received->GetData(bytes, kX10Part);
        AppendSequence(bytes);
    }
    ShowEnd();
    UpdateButtons();
    return 0;
}

void CX10SetupDialog::OnDeleteSelected()
{
    const int row = m_list->SelectedRow();
    if (row >= 0)
        m_list->RemoveRow(row);
    UpdateButtons();
}

// Only the list is emptied; the signal keeps its data until Save.
void CX10SetupDialog::OnClear()
{
    m_list->RemoveAllRows();
    UpdateButtons();
}

// Needs TakeValues() to have run. The entries' bytes are joined without separators, and a list
// without rows gives empty data.
int CX10SetupDialog::WriteEntries(CIRSignal* signal) const
{
    QList<quint32> entries;
    for (int row = 0; row < m_list->RowCount(); ++row)
        entries.append(m_list->RowData(row).toUInt());
    signal->SetName(m_strDescription);
    signal->SetData(SequenceBytes(entries), kX10Part, 0, 1);
    return int(entries.size());
}

// Takes all rows, whatever is selected, and fills a signal of its own, so the edited one stays
// untouched. UpdateButtons() follows because the clipboard may now allow Paste.
void CX10SetupDialog::OnCopy()
{
    if (!TakeValues())
        return;
    CIRSignal copy;
    WriteEntries(&copy);
    if (g_pMainDlg)
        g_pMainDlg->SetLearnedSignal(&copy, kX10Part);
    UpdateButtons();
}

void CX10SetupDialog::OnPaste()
{
    const CIRSignal* clipboard = Clipboard();
    if (clipboard && !clipboard->IsEmpty(kX10Part)) {
        // The bytes are taken out before the clipboard's part may be cleared, and the pointer is
        // not used after that. g_pMainDlg needs no check below, since Clipboard() gave a signal.
        QByteArray bytes;
        clipboard->GetData(bytes, kX10Part);
        AppendSequence(bytes);
        // Ctrl keeps the clipboard for further pastes.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
            g_pMainDlg->SetLearnedSignal(nullptr, kX10Part);
    }
    ShowEnd();
    UpdateButtons();
}

// A refused description keeps the dialog open and the signal unchanged.
void CX10SetupDialog::accept()
{
    if (!TakeValues())
        return;
    if (m_pSignal)
        WriteEntries(m_pSignal);
    CEditorDialog::accept();
}

// Listening ends before the dialog closes, whatever the result, so that the driver does not keep
// the receiver of a closed dialog.
void CX10SetupDialog::done(int result)
{
    StopListening();
    CEditorDialog::done(result);
}

void RegisterX10SignalSetup()
{
    RegisterX10SignalEditor(
        [](CQuilvaneButton*, CIRSignal* signal, const QString& title, const RECT& anchor, int learnSlot, int band) {
            CX10SetupDialog dialog(g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr);
            dialog.m_nListenSlot = learnSlot;
            dialog.m_nBand = BYTE(band);
            dialog.m_rcAt = anchor;
            dialog.m_pSignal = signal;
            dialog.m_strRole = title;
            // The members must be set before this call, since OnOpen() reads them. The result is
            // not needed: on Save accept() has already written into the opener's signal, and
            // Cancel leaves it alone.
            Prompts().RunModal(dialog);
        });
}
