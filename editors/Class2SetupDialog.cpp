/*
 * Edits the Class 2 code of one signal in a modal dialog. ShowCode unpacks a signal into a
 * selected row and m_strCode, and WriteCode packs them again; the loaded signal, the clipboard and
 * the listened driver feed the first, Copy and Save use the second. Handlers work on members, not
 * on the controls: TakeValues reads the two edits first, the change follows, and UpdateButtons
 * ends by writing the members back. While listening, the driver's receive window is this dialog's
 * target, and StopListening has to hand it back before the dialog goes.
 */
#include "editors/Class2SetupDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/Base_IO.h"
#include "drivers/Serial_IO.h"
#include "panels/PanelHost.h"
#include "platform/MessageLayer.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace
{

constexpr UINT IDS_CANT_TRAIN = 2010;
constexpr UINT IDS_TIP_COPY = 2086;
constexpr UINT IDS_TIP_CLEAR = 2087;
constexpr UINT IDS_TIP_PASTE = 2088;
constexpr UINT IDS_TIP_LISTEN = 2089;
constexpr UINT IDS_TIP_CODE = 2090;
constexpr UINT IDS_TIP_DESCRIPTION = 2091;
constexpr UINT IDS_TIP_SIGNAL = 2092;
constexpr UINT IDS_SET_FIREFLY = 2127;

// Offsets into the code. kKeyByte equals kHeaderBytes, so the first byte appended after the header
// is the key number.
constexpr int kLengthByte = 0;
constexpr int kKindByte = 1;
constexpr int kKeyByte = 3;
constexpr char kKindKey = 0;
constexpr char kKindBinary = 1;
constexpr char kKindText = 2;

// A hexadecimal digit as the entry reads it: nothing is refused, any character gives a digit. Upper-cased one
// character at a time, so that each stays one digit.
int HexDigit(QChar c)
{
    // '0' is 48 and gives 0; 'A' is 65, less 7 is 58, which gives 10; 'F' gives 15. A character
    // past F wraps round: 'G' gives 0.
    const int code = c.toUpper().unicode();
    return (code - (code >= 'A' ? 7 : 0)) % 16;
}

// Takes the listened driver's messages for the dialog.
class CClass2ReceiveTarget : public CMessageTarget
{
public:
    explicit CClass2ReceiveTarget(CClass2SetupDialog& dialog) : CMessageTarget(&dialog), m_dialog(dialog) {}
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override
    {
        return message == UM_SIGNAL_RECEIVED ? m_dialog.OnSignalReceived(lParam) : 0;
    }

private:
    CClass2SetupDialog& m_dialog;
};

} // namespace

// clang-format off
const char* const CClass2SetupDialog::g_aszFireflyKeyNames[kKeyCount] = {
    "Firefly", "Help", "Close", "TV", "DVD", "Photos", "Music", "Video", "VOL-", "VOL+",
    "MUTE", "CH+", "CH-", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "BACK", "0", "ENT", "A", "Up", "B", "MENU", "Left",
    "OK", "Right", "EXIT", "C", "Down", "D", "Rew", "Play", "Fwd", "Rec",
    "Stop", "Pause", "Next", "Prev", "Maximize", "Mouse", "INFO", "OPTION", "[Raw Binary]", "[Raw Text]",
};
// clang-format on

CClass2SetupDialog::CClass2SetupDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent, kHelpTopic), m_pTarget(new CClass2ReceiveTarget(*this)), m_list(new QComboBox(this)),
      m_edCode(new QLineEdit(this)), m_edDescription(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("FireFly Setup"));
    m_list->setObjectName(QString::number(IDC_SIGNAL));
    m_list->setToolTip(LoadResString(IDS_TIP_SIGNAL));
    m_edCode->setObjectName(QString::number(IDC_CODE));
    m_edCode->setToolTip(LoadResString(IDS_TIP_CODE));
    m_edCode->setEnabled(false);
    m_edDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_edDescription->setToolTip(LoadResString(IDS_TIP_DESCRIPTION));

    auto* tools = new QHBoxLayout;
    m_copy = ToolButton(IDC_COPY, QStringLiteral("Copy"), IDS_TIP_COPY, &CClass2SetupDialog::OnCopy);
    m_clear = ToolButton(IDC_CLEAR, QStringLiteral("Clear"), IDS_TIP_CLEAR, &CClass2SetupDialog::OnClear);
    m_paste = ToolButton(IDC_PASTE, QStringLiteral("Paste"), IDS_TIP_PASTE, &CClass2SetupDialog::OnPaste);
    m_listen = ToolButton(IDC_LISTEN, QStringLiteral("Listen"), IDS_TIP_LISTEN, &CClass2SetupDialog::OnListen);
    m_listen->setCheckable(true);
    for (QPushButton* button : {m_copy, m_clear, m_paste, m_listen}) {
        button->setEnabled(false);
        tools->addWidget(button);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Signal Selection"), this), 0, 0);
    grid->addWidget(m_list, 0, 1);
    grid->addWidget(m_edCode, 1, 0, 1, 2);
    grid->addLayout(tools, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 3, 0);
    grid->addWidget(m_edDescription, 3, 1);
    grid->addLayout(OkCancelRow(), 4, 0, 1, 2);
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("Save"));

    // activated comes from the user's choice, not from setCurrentIndex, so SelectKey does not run
    // this.
    connect(m_list, &QComboBox::activated, this, [this] {
        TakeValues();
        EnableBySelection();
    });
}

CClass2SetupDialog::~CClass2SetupDialog()
{
    // Covers a dialog destroyed without done; after done this finds nothing to stop.
    StopListening();
}

void CClass2SetupDialog::OnOpen()
{
    m_listen->setEnabled(m_nListenSlot >= 0);
    m_strDescription = m_pSignal ? m_pSignal->GetName() : QString();
    if (m_rcAt.right > m_rcAt.left && m_rcAt.bottom > m_rcAt.top)
        PlaceAt(m_rcAt);
    setWindowTitle(LoadResString(IDS_SET_FIREFLY) + m_strRole);
    // The list shows the names sorted, each keeping its key number.
    std::array<int, kKeyCount> order{};
    // The key numbers are sorted, not the names, so a row's position says nothing about its key;
    // the number travels as item data.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) {
        return QString::compare(QString::fromLatin1(g_aszFireflyKeyNames[a]),
                                QString::fromLatin1(g_aszFireflyKeyNames[b]), Qt::CaseInsensitive) < 0;
    });
    m_list->clear();
    for (const int key : order)
        m_list->addItem(QLatin1String(g_aszFireflyKeyNames[key]), key);
    // Filling an empty combo box selects its first row, which would pass for a code the signal
    // does not have.
    m_list->setCurrentIndex(-1);
    if (m_pSignal)
        ShowCode(*m_pSignal);
    // Needed after ShowCode as well: EnableBySelection enables Copy and Clear even when no row was
    // found.
    UpdateButtons();
}

void CClass2SetupDialog::TakeValues()
{
    m_strDescription = m_edDescription->text();
    m_strCode = m_edCode->text();
}

void CClass2SetupDialog::ShowValues()
{
    m_edDescription->setText(m_strDescription);
    m_edCode->setText(m_strCode); // cut to the entry's limit
    m_strCode = m_edCode->text();
}

int CClass2SetupDialog::SelectedKey() const
{
    const QVariant data = m_list->currentData();
    return data.isValid() ? data.toInt() : -1;
}

void CClass2SetupDialog::SelectKey(int key)
{
    // A key number from 50 up, as a stored code may carry, unselects the list.
    m_list->setCurrentIndex(key >= 0 && key < kKeyCount ? m_list->findData(key) : -1);
}

// The raw entry is held to what the length byte can count: two digits a byte, or one character a byte.
void CClass2SetupDialog::EnableBySelection()
{
    const int key = SelectedKey();
    const bool bRaw = key == kRawBinary || key == kRawText;
    // With 252 data bytes the limit is 504 digits or 252 characters. A named key leaves the last
    // limit in place.
    if (bRaw)
        m_edCode->setMaxLength(key == kRawBinary ? 2 * kMaxRawBytes : kMaxRawBytes);
    m_edCode->setEnabled(bRaw);
    m_clear->setEnabled(true);
    m_copy->setEnabled(true);
}

void CClass2SetupDialog::ShowCode(const CIRSignal& signal)
{
    // Leaves the entry's text to the caller's UpdateButtons. That has to come later, because
    // EnableBySelection below sets the length limit first; 504 digits put into an entry still
    // limited to 252 would be cut.
    QByteArray code;
    signal.GetData(code, SIGFAM_CLASS2);
    const char kind = code.size() >= 2 ? code[kKindByte] : kKindKey;
    if (code.size() < 2) {
        SelectKey(-1);
    } else if (kind == kKindBinary) {
        SelectKey(kRawBinary);
        // The bytes 05 01 00 A0 0F show as "A00F"; the length byte is not consulted here.
        m_strCode = QString::fromLatin1(code.mid(kHeaderBytes).toHex().toUpper());
    } else if (kind == kKindText) {
        SelectKey(kRawText);
        // The smaller of the stated and the real length ends the text. BYTE keeps a length such as
        // 200 from turning negative where char is signed, and the max below keeps a length under 3
        // from giving mid a negative count, which means "to the end".
        const int end = std::min(int(BYTE(code[kLengthByte])), int(code.size()));
        // A shown text replaces what the entry held, as the other kinds do.
        m_strCode = QString::fromLatin1(code.mid(kHeaderBytes, std::max(0, end - kHeaderBytes)));
    } else if (code.size() > kKeyByte) {
        SelectKey(BYTE(code[kKeyByte]));
    } else {
        SelectKey(-1);
    }
    EnableBySelection();
}

void CClass2SetupDialog::WriteCode(CIRSignal& signal) const
{
    signal.Clear(-1);
    signal.SetName(m_strDescription);
    const int key = SelectedKey();
    // No selection leaves the signal named but without a code, which is how Clear followed by Save
    // removes one.
    if (key < 0)
        return;
    QByteArray code(kHeaderBytes, '\0');
    if (key == kRawBinary) {
        code[kKindByte] = kKindBinary;
        // Two digits make a byte; a lone last digit is left out, so "A0F" stores A0.
        for (qsizetype i = 0; i + 1 < m_strCode.size(); i += 2)
            code.append(char(HexDigit(m_strCode[i]) * 16 + HexDigit(m_strCode[i + 1])));
    } else if (key == kRawText) {
        code[kKindByte] = kKindText;
        // Only the low eight bits are kept, matching the fromLatin1 in ShowCode.
        for (const QChar c : m_strCode)
            code.append(char(c.unicode() & 0xFF));
    } else {
        code[kKindByte] = kKindKey;
        code.append(char(key));
    }
    // Set last, when the size is known: "A00F" as raw bytes gives 5, a key gives 4. The entry's
    // limit keeps the total at 255 or less.
    code[kLengthByte] = char(code.size() & 0xFF);
    signal.SetData(code, SIGFAM_CLASS2, false, true);
}

void CClass2SetupDialog::UpdateButtons()
{
    const CIRSignal* clipboard = SignalClipboard();
    m_paste->setEnabled(clipboard && !clipboard->IsEmpty(SIGFAM_CLASS2));
    const int key = SelectedKey();
    m_clear->setEnabled(key >= 0);
    m_copy->setEnabled(key >= 0);
    if (key >= 0)
        m_edCode->setEnabled(key == kRawBinary || key == kRawText);
    ShowValues();
}

CBase_IO* CClass2SetupDialog::ListenDriver() const
{
    // Looked up afresh on each call, since the slot's driver can change while the dialog is open;
    // StopListening relies on that.
    return m_nListenSlot >= 0 && m_nListenSlot < kDongleSlotCount ? theApp.m_aDongleSlots[m_nListenSlot].pDriver
                                                                  : nullptr;
}

void CClass2SetupDialog::OnListen()
{
    CBase_IO* driver = ListenDriver();
    if (!m_pListened && !driver) {
        // The click has already toggled the checkable button, so it is put back.
        m_listen->setChecked(false);
        ShowMessage(IDS_CANT_TRAIN, MB_OK | MB_ICONSTOP);
        return;
    }
    if (m_pListened)
        StopListening();
    else {
        m_pListened = driver;
        m_pPrevReceiveWnd = driver->SetReceiveWindow(m_pTarget);
    }
    m_listen->setChecked(m_pListened != nullptr);
}

// The previous window gets the driver back, unless the slot has been given another driver meanwhile.
void CClass2SetupDialog::StopListening()
{
    if (!m_pListened)
        return;
    // m_pListened is merely compared until the slot confirms it, as a replaced driver may no
    // longer exist.
    if (ListenDriver() == m_pListened)
        m_pListened->SetReceiveWindow(m_pPrevReceiveWnd);
    m_pListened = nullptr;
    m_pPrevReceiveWnd = nullptr;
}

LRESULT CClass2SetupDialog::OnSignalReceived(LPARAM lParam)
{
    CBase_IO* driver = ListenDriver();
    // A non-null driver also proves that the slot index is in range before it is used here.
    if (!driver || reinterpret_cast<DONGLE_SLOT*>(lParam) != &theApp.m_aDongleSlots[m_nListenSlot])
        return 1;
    // The received signal is owned here and freed on every return.
    const std::unique_ptr<CIRSignal> signal(driver->GetReceivedSignal());
    if (!signal)
        return 0;
    TakeValues();
    // A release repeats the press; only the press is shown.
    if (!signal->IsEmpty(SIGFAM_CLASS2) && signal->GetClass2StateBit(SIGFAM_CLASS2) != 0)
        ShowCode(*signal);
    UpdateButtons();
    return 0;
}

void CClass2SetupDialog::OnCopy()
{
    TakeValues();
    CIRSignal copy;
    WriteCode(copy);
    if (g_pMainDlg)
        g_pMainDlg->SetLearnedSignal(&copy, SIGFAM_CLASS2);
    UpdateButtons();
}

void CClass2SetupDialog::OnPaste()
{
    TakeValues();
    // An empty clipboard would only unselect the code.
    if (const CIRSignal* clipboard = SignalClipboard(); clipboard && !clipboard->IsEmpty(SIGFAM_CLASS2)) {
        ShowCode(*clipboard);
        // Ctrl held skips this reset of the learned signal. The code is shown first because the
        // call may drop the clipboard's signal.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
            g_pMainDlg->SetLearnedSignal(nullptr, SIGFAM_CLASS2);
    }
    UpdateButtons();
}

void CClass2SetupDialog::OnClear()
{
    TakeValues();
    // The description stays, and the signal itself changes only on Save.
    SelectKey(-1);
    m_strCode.clear();
    UpdateButtons();
}

void CClass2SetupDialog::accept()
{
    TakeValues();
    if (m_pSignal)
        WriteCode(*m_pSignal);
    CEditorDialog::accept();
}

void CClass2SetupDialog::done(int result)
{
    // Whatever the result, the driver has to be released.
    StopListening();
    m_listen->setChecked(false);
    CEditorDialog::done(result);
}

void RegisterClass2SignalSetup()
{
    RegisterClass2SignalEditor(
        [](CQuilvaneButton*, CIRSignal* signal, const QString& title, const RECT& anchor, int learnSlot) {
            CClass2SetupDialog dialog(g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr);
            // Set before RunModal, because OnOpen reads them.
            dialog.m_nListenSlot = learnSlot;
            dialog.m_rcAt = anchor;
            dialog.m_pSignal = signal;
            dialog.m_strRole = title;
            Prompts().RunModal(dialog);
        });
}
