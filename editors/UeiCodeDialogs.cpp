/*
 * Lets the user pick a UEI device type, code and repeat count, for one button's signal together
 * with a key, or for a whole device at once. The shared base holds the controls and the values
 * behind them: opening loads the values from the signal or the device and then shows them, and the
 * change handlers keep them in step with the lists. ValidateCode is the gate for both TEST and OK;
 * it reads the fields, refuses an incomplete choice and writes the signal. The accept methods then
 * store the choice in the device as well.
 */
#include "editors/UeiCodeDialogs.h"

#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/ConstantTables.h"
#include "editors/DataCheck.h"
#include "panels/IRDevice.h"
#include "panels/QuilvaneButton.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace
{

constexpr UINT IDS_UEI_PROMPT = 2035;
constexpr UINT IDS_SELECTION_INCOMPLETE = 2036;
constexpr UINT IDS_TIP_KEY_CODE = 2043;
constexpr UINT IDS_TIP_TYPE = 2044;
constexpr UINT IDS_TIP_KEY_NAME = 2045;
constexpr UINT IDS_TIP_CODE = 2046;
constexpr UINT IDS_TIP_TEST = 2047;
constexpr UINT IDS_TIP_REPEAT = 2080;
constexpr UINT IDS_QUICK_PROMPT = 2081;
constexpr UINT IDS_SELECT_TYPE = 2082;
constexpr UINT IDS_NO_UEI_DONGLE = 2083;
constexpr UINT IDS_NOT = 2286;
constexpr UINT IDS_TOTAL_TRAINED = 2287;
constexpr UINT IDS_SET_DEVICE_CODE = 2288;

// The validator lets digits through but also an empty field and numbers of any length, so the
// range is checked when the value is taken.
QLineEdit* DigitsEdit(QWidget* parent, int id, UINT tipId)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setAlignment(Qt::AlignCenter);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setToolTip(LoadResString(tipId));
    return edit;
}

// The code of a table row; 0 outside the table.
int RowCode(int row)
{
    return row >= 0 && row < g_pTypeCodeTable.size() ? int(g_pTypeCodeTable[row].nCode) : 0;
}

// The number in an edit, when it reads as one; the member keeps its value otherwise.
void TakeQuietly(const QLineEdit* edit, int* value)
{
    // An empty field fails to convert and so leaves the value alone, which
    // CSetUEICodeDialog::OnOpen relies on.
    bool bNumber = false;
    const int n = edit->text().toInt(&bNumber);
    if (bNumber)
        *value = n;
}

} // namespace

CUeiDialogBase::CUeiDialogBase(UINT templateId, QWidget* pParent)
    : CEditorDialog(templateId, pParent),
      m_types(SortedList(this, IDC_TYPE, TCF_UEI_CODE | TCF_DEVICE_TYPE, 0, IDS_TIP_TYPE)),
      m_edCode(DigitsEdit(this, IDC_CODE, IDS_TIP_CODE)), m_repeat(new QComboBox(this)), m_prompt(new QLabel(this)),
      m_test(new QPushButton(QStringLiteral("TEST"), this))
{
    m_repeat->setObjectName(QString::number(IDC_REPEAT));
    m_repeat->setToolTip(LoadResString(IDS_TIP_REPEAT));
    // Entry i stands for i repeats, so the list index serves directly as the count.
    for (int i = 0; i < kRepeatChoices; ++i)
        m_repeat->addItem(QString::number(i));
    m_prompt->setObjectName(QString::number(IDC_PROMPT));
    m_prompt->setFrameShape(QFrame::Box);
    m_prompt->setWordWrap(true);
    m_types->setMaxVisibleItems(12);
    connect(m_types, &QComboBox::currentIndexChanged, this, &CUeiDialogBase::OnTypeChanged);
    m_test->setObjectName(QString::number(IDC_TEST));
    m_test->setToolTip(LoadResString(IDS_TIP_TEST));
    // Keeps TEST from becoming the button that Return presses.
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, [this] {
        // TEST passes the same checks as OK, so an incomplete choice is reported and not sent.
        if (ValidateCode())
            SendTest(TestSignal());
    });
}

// Each column is a heading above its control. With five columns the prompt spans columns 0 to 3,
// TEST sits in column 4 and the OK row spans all five. At least two columns are needed, or the
// prompt would have no width.
void CUeiDialogBase::LayOut(const QList<std::pair<const char*, QWidget*>>& columns)
{
    auto* grid = new QGridLayout(this);
    const int last = int(columns.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(columns[i].first), this), 0, i);
        grid->addWidget(columns[i].second, 1, i);
    }
    grid->addWidget(m_prompt, 2, 0, 1, last);
    grid->addWidget(m_test, 2, last, Qt::AlignTop);
    grid->addLayout(OkCancelRow(), 3, 0, 1, last + 1);
}

QComboBox* CUeiDialogBase::SortedList(QWidget* parent, int id, BYTE flags, BYTE without, UINT tipId)
{
    QList<const TYPE_CODE_ENTRY*> rows;
    for (const TYPE_CODE_ENTRY& entry : g_pTypeCodeTable) {
        // An entry needs every bit of flags and must have none of the bits in without.
        if ((entry.nFlags & flags) == flags && !(entry.nFlags & without))
            rows.append(&entry);
    }
    // Sorted by label regardless of case; entries with equal labels keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const TYPE_CODE_ENTRY* a, const TYPE_CODE_ENTRY* b) {
        return a->szLabel.compare(b->szLabel, Qt::CaseInsensitive) < 0;
    });
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    list->setToolTip(LoadResString(tipId));
    // Sorting breaks the tie between list index and table row, so each item carries its code as
    // data.
    for (const TYPE_CODE_ENTRY* row : rows)
        list->addItem(row->szLabel, int(row->nCode));
    // A combo box selects its first item on its own when filled; this restores "nothing chosen",
    // which ValidateCode can then detect.
    list->setCurrentIndex(-1);
    return list;
}

// Gives 0 when nothing is selected, so callers check currentIndex() first where a missing choice
// matters.
int CUeiDialogBase::Code(const QComboBox* list)
{
    return list->currentData().toInt();
}

void CUeiDialogBase::SelectCode(QComboBox* list, int code)
{
    // findData returns -1 for a code that is not listed, which clears the selection.
    list->setCurrentIndex(list->findData(code));
}

void CUeiDialogBase::FillTypes(bool bWithDevice)
{
    m_prompt->setText(m_strPrompt);
    if (!bWithDevice || !m_pDevice)
        return;
    // On success this fills type, code and repeat count. The device's own type row, when it has
    // one, then replaces the type, while code and count stay as read.
    const BOOL bHave = m_pDevice->GetUeiCode(&m_nType, &m_nCode, &m_nRepeat);
    if (m_pDevice->m_nDeviceType >= 0)
        m_nType = RowCode(m_pDevice->m_nDeviceType);
    // With neither source the list stays unselected, so the user has to choose a type before OK is
    // accepted.
    if (m_pDevice->m_nDeviceType >= 0 || bHave)
        SelectCode(m_types, m_nType);
}

bool CUeiDialogBase::TakeCodeAndRepeat()
{
    if (!TakeInt(m_edCode, 0, kMaxCode, &m_nCode))
        return false;
    // A count beyond the list (from a stored code) stays as it was.
    if (m_repeat->currentIndex() >= 0)
        m_nRepeat = m_repeat->currentIndex();
    return true;
}

void CUeiDialogBase::ShowCodeAndRepeat()
{
    m_edCode->setText(QString::number(m_nCode));
    // A stored count past the last entry shows as no selection, and TakeCodeAndRepeat then keeps
    // that count instead of overwriting it.
    m_repeat->setCurrentIndex(m_nRepeat < kRepeatChoices ? m_nRepeat : -1);
}

void CUeiDialogBase::OnTypeChanged()
{
    // Clearing the selection keeps the last type, so a type that is not listed is not lost.
    if (m_types->currentIndex() >= 0)
        m_nType = Code(m_types);
}

void CUeiDialogBase::SendTest(CIRSignal* signal)
{
    // A return of 0 from SendSignal is reported to the user; without a device or signal nothing is
    // sent and nothing said.
    if (m_pDevice && signal && m_pDevice->SendSignal(signal, nullptr) == 0)
        ShowMessage(IDS_NO_UEI_DONGLE, MB_OK | MB_ICONSTOP);
}

CSetUEICodeDialog::CSetUEICodeDialog(QWidget* pParent)
    : CUeiDialogBase(IDD, pParent),
      m_keys(SortedList(this, IDC_KEY_NAME, TCF_UEI_CODE | TCF_KEY_FUNCTION, TCF_DEVICE_TYPE, IDS_TIP_KEY_NAME)),
      m_edKey(DigitsEdit(this, IDC_KEY_CODE, IDS_TIP_KEY_CODE))
{
    setWindowTitle(QStringLiteral("Set IR Code"));
    m_keys->setMaxVisibleItems(35);
    m_edKey->setReadOnly(true);
    connect(m_keys, &QComboBox::currentIndexChanged, this, &CSetUEICodeDialog::OnKeyChanged);
    LayOut(
        {{"Type", m_types}, {"Code", m_edCode}, {"Key Name", m_keys}, {"Key Code", m_edKey}, {"Repeat #", m_repeat}});
}

void CSetUEICodeDialog::SelectKey(int key)
{
    // A key above the largest table code is shown as the user-value entry. The cast makes negative
    // keys huge, so -1 goes the same way.
    SelectCode(m_keys, DWORD(key) > g_nMaxTypeCode ? RowCode(g_iTypeCodeUserValue) : key);
}

void CSetUEICodeDialog::OnOpen()
{
    m_pDevice = m_pButton ? m_pButton->GetDevice() : nullptr;
    if (m_rcAt.right > m_rcAt.left && m_rcAt.bottom > m_rcAt.top)
        PlaceAt(m_rcAt);
    // Without a code of its own the signal leaves the values to be filled from the button's
    // function key and the device further down.
    const BOOL bHave = m_pSignal && m_pSignal->GetUeiCode(&m_nType, &m_nCode, &m_nKey, &m_nRepeat);
    if (m_strPrompt.isEmpty())
        m_strPrompt =
            LoadResString(IDS_UEI_PROMPT)
                .arg(bHave ? QStringLiteral(" ") : QLatin1Char(' ') + LoadResString(IDS_NOT) + QLatin1Char(' '));
    if (bHave) {
        // Selecting runs OnKeyChanged. On first opening the key field is still empty, so m_nKey
        // survives even when the user-value entry is chosen.
        SelectKey(m_nKey);
        SelectCode(m_types, m_nType);
        // Sets the prompt alone; the device must not replace the type just read from the signal.
        FillTypes(false);
    } else {
        const int row = m_pButton ? m_pButton->GetFunctionKey() : -1;
        if (row >= 0) {
            m_nKey = RowCode(row);
            SelectKey(m_nKey);
        }
        FillTypes(true);
    }
    ShowCodeAndRepeat();
    // The field has to show m_nKey before OnKeyChanged runs, since that method reads the field
    // back first. The handlers are called directly because selecting an entry that is already
    // current emits no signal.
    m_edKey->setText(QString::number(m_nKey));
    OnKeyChanged();
    OnTypeChanged();
}

void CSetUEICodeDialog::OnKeyChanged()
{
    // Keeps a typed number when the list changes. Moving from a named key with code 12 to the
    // user-value entry unlocks the field with 12 still in it; moving to a named key replaces the
    // number and locks the field again.
    TakeQuietly(m_edKey, &m_nKey);
    if (m_keys->currentIndex() < 0)
        return;
    if (Code(m_keys) == RowCode(g_iTypeCodeUserValue)) {
        m_edKey->setReadOnly(false);
        return;
    }
    m_nKey = Code(m_keys);
    m_edKey->setReadOnly(true);
    m_edKey->setText(QString::number(m_nKey));
}

BOOL CSetUEICodeDialog::ValidateCode()
{
    if (!TakeCodeAndRepeat() || !TakeInt(m_edKey, 0, kMaxKey, &m_nKey))
        return false;
    if (m_types->currentIndex() < 0 || m_keys->currentIndex() < 0) {
        ShowMessage(IDS_SELECTION_INCOMPLETE, MB_OK | MB_ICONSTOP);
        return false;
    }
    // Written here and not in accept, so TEST updates the signal as well as OK.
    if (m_pSignal)
        m_pSignal->SetUeiCode(BYTE(m_nType), m_nCode, BYTE(m_nKey), BYTE(m_nRepeat));
    return true;
}

void CSetUEICodeDialog::accept()
{
    if (!ValidateCode())
        return;
    // The signal was already written by ValidateCode. The device gets type, code and repeat count,
    // the three values FillTypes asks it for when a button has no code yet.
    if (m_pDevice)
        m_pDevice->SetUeiCode(m_nType, m_nCode, m_nRepeat);
    CUeiDialogBase::accept();
}

CSetUEIQuickDialog::CSetUEIQuickDialog(QWidget* pParent) : CUeiDialogBase(IDD, pParent)
{
    setWindowTitle(QStringLiteral("Quick IR Code Setup"));
    LayOut({{"Type", m_types}, {"Code", m_edCode}, {"Repeat #", m_repeat}});
    // The OK button is found by its id as object name and is created by the button row, so LayOut
    // has to run first.
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("SET ALL"));
}

void CSetUEIQuickDialog::OnOpen()
{
    if (m_strPrompt.isEmpty())
        m_strPrompt = LoadResString(IDS_QUICK_PROMPT);
    FillTypes(true);
    ShowCodeAndRepeat();
    OnTypeChanged();
}

BOOL CSetUEIQuickDialog::ValidateCode()
{
    if (!TakeCodeAndRepeat())
        return false;
    if (m_types->currentIndex() < 0) {
        ShowMessage(IDS_SELECT_TYPE, MB_OK | MB_ICONSTOP);
        return false;
    }
    // This dialog has no key field, so its signal takes the key code from the table row
    // g_iTypeCodePower.
    m_signal.SetUeiCode(BYTE(m_nType), m_nCode, BYTE(RowCode(g_iTypeCodePower)), BYTE(m_nRepeat));
    return true;
}

void CSetUEIQuickDialog::accept()
{
    // Without a device OK leaves the dialog open.
    if (!ValidateCode() || !m_pDevice)
        return;
    // Has to come before ApplyDeviceCodeToAll, which is given no code of its own.
    m_pDevice->SetUeiCode(m_nType, m_nCode, m_nRepeat);
    const int trained = m_pDevice->ApplyDeviceCodeToAll();
    // Closes the dialog first, so the message with the count appears after it.
    CUeiDialogBase::accept();
    Prompts().MessageBox(LoadResString(IDS_TOTAL_TRAINED) + QStringLiteral(": %1  ").arg(trained),
                         LoadResString(IDS_SET_DEVICE_CODE), MB_OK | MB_ICONINFORMATION);
}

void RegisterQuickUeiSetup()
{
    // Each call builds a fresh dialog, so no choices carry over. The device must be set before
    // RunModal because OnOpen reads it.
    RegisterQuickDeviceCodeDialog([](QWidget* parent, CIRDevice* device) {
        CSetUEIQuickDialog quick(parent);
        quick.m_pDevice = device;
        Prompts().RunModal(quick);
    });
}
