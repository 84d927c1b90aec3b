/*
 * Runs two nested modal dialogs over the dongle slots, reaching slots, drivers and settings
 * through IDongleSetupHost. CMainSetup lists the slots and opens CAdvancedSetup on the selected
 * row; that dialog copies the slot into its members, lets the controls change the copies and
 * writes them back in accept. Slot() hands out references, so both dialogs see the same data, and
 * the list is filled again after each edit to show the result.
 */
#include "editors/DongleSetupDialogs.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/DongleTypes.h"
#include "platform/RegistryStore.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>

namespace
{

// Null for an unknown type. The -1 of "nothing chosen" becomes a huge unsigned number when cast to
// DWORD and so fails the same range check.
const DONGLE_TYPE_INFO* TypeInfo(DWORD type)
{
    return type < DWORD(kDongleTypeCount) ? &g_aDongleTypes[type] : nullptr;
}

QString TypeName(DWORD type)
{
    const DONGLE_TYPE_INFO* info = TypeInfo(type);
    return info ? QString::fromUtf16(info->szName) : QString();
}

// The receive-mode names of a type, up to the first empty one.
QStringList ListenModes(DWORD type)
{
    QStringList names;
    const DONGLE_TYPE_INFO* info = TypeInfo(type);
    // A row outside the table means no receive modes, so callers get an empty list rather than an
    // error.
    if (!info || info->nListenRow < 0 || info->nListenRow >= kListenRows)
        return names;
    for (const char16_t* name : g_astrListenModes[info->nListenRow]) {
        if (!name || !*name)
            break;
        names.append(QString::fromUtf16(name));
    }
    return names;
}

// A port given as a bare number names a COM port of a type that sits on one.
bool IsPortNumber(const QString& port)
{
    return !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

class CAppDongleSetupHost : public IDongleSetupHost
{
public:
    DONGLE_SLOT& Slot(int nSlot) override { return theApp.m_aDongleSlots[size_t(nSlot)]; }
    void OpenSlot(int nSlot) override { theApp.OpenDongleSlot(nSlot, false); }
    void SaveSettings() override
    {
        if (theApp.OpenRegistryKey()) {
            const bool bSaved = theApp.SaveSettings();
            // Closed before the result is looked at, so a failed save releases the key too; a
            // failed open or save then falls through to the message.
            theApp.CloseRegistryKey();
            if (bSaved)
                return;
        }
        std::fprintf(stderr, "Quilvane2: the dongle settings could not be saved to %s\n",
                     qUtf8Printable(CRegistryKey::DefaultFile()));
    }
    void UpdateListenState() override
    {
        if (g_pMainDlg)
            g_pMainDlg->UpdateListenState();
    }
    void ShowStatus(const QString& text, int timeoutMs) override
    {
        if (g_pMainDlg)
            g_pMainDlg->ShowStatusMessage(text, timeoutMs, false);
    }
};

} // namespace

IDongleSetupHost& AppDongleSetupHost()
{
    // Made at the first call and kept until the program ends, so the reference the dialogs hold
    // outlives them.
    static CAppDongleSetupHost host;
    return host;
}

CMainSetup::CMainSetup(QWidget* pParent, IDongleSetupHost& host)
    : CEditorDialog(IDD, pParent), m_host(host), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("QVN4 Main Setup"));
    m_list->setObjectName(QString::number(IDC_SLOTS));
    m_list->setMinimumWidth(420);
    auto* configure = new QPushButton(QStringLiteral("Configure Dongle"), this);
    configure->setObjectName(QString::number(IDC_CONFIGURE));
    // Otherwise the button would become the default while it has the focus and take Return from
    // Close.
    configure->setAutoDefault(false);
    connect(configure, &QPushButton::clicked, this, &CMainSetup::OnConfigure);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDOK));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &CMainSetup::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(configure);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(" # - Type            /        Port        /          RX Mode"), this));
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

QString CMainSetup::SlotText(int nSlot, const DONGLE_SLOT& slot)
{
    QString mode = LoadResString(IDS_ERROR);
    // A mode number beyond the type's list gives an empty text; the error text stays for a slot
    // whose status is not 0.
    if (slot.dwStatus == 0)
        mode = ListenModes(slot.Type).value(qsizetype(slot.RXMode));
    // The three texts go in with one call, so a "%4" typed into a port name is not taken for a
    // place marker.
    return QStringLiteral("%1 - %2  /  %3  /  %4").arg(nSlot).arg(TypeName(slot.Type), slot.Port, mode);
}

void CMainSetup::OnOpen()
{
    FillList();
    m_list->setCurrentRow(0);
    m_host.ShowStatus(LoadResString(IDS_DONGLE_SETUP), kStatusMs);
}

void CMainSetup::FillList()
{
    m_list->clear();
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        m_list->insertItem(slot, SlotText(slot, m_host.Slot(slot)));
}

void CMainSetup::OnConfigure()
{
    // Without a current row this is -1, which becomes slot 0.
    const int row = std::max(0, m_list->currentRow());
    CAdvancedSetup setup(this, m_host);
    // Must be set before the dialog runs, since OnOpen and accept find their slot by it.
    setup.m_nSlot = row;
    if (Prompts().RunModal(setup) == IDOK)
        m_bChanged = true;
    // Filled again after Cancel as well; clearing the list loses the current row, so it is set
    // back afterwards.
    FillList();
    m_list->setCurrentRow(row);
}

CAdvancedSetup::CAdvancedSetup(QWidget* pParent, IDongleSetupHost& host)
    : CEditorDialog(IDD, pParent), m_host(host), m_type(new QComboBox(this)), m_rxMode(new QComboBox(this)),
      m_edPort(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Dongle Hardware Setup"));
    m_type->setObjectName(QString::number(IDC_TYPE));
    m_rxMode->setObjectName(QString::number(IDC_RX_MODE));
    m_edPort->setObjectName(QString::number(IDC_PORT));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dongle Type:"), m_type);
    form->addRow(QStringLiteral("Port Name:"), m_edPort);
    form->addRow(QStringLiteral("RX Mode:"), m_rxMode);
    // Tab goes down the rows as shown, not in the order the boxes were made.
    setTabOrder(m_type, m_edPort);
    setTabOrder(m_edPort, m_rxMode);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow());

    connect(m_type, &QComboBox::currentIndexChanged, this, &CAdvancedSetup::RefreshRxModes);
    connect(m_rxMode, &QComboBox::currentIndexChanged, this, [this](int index) { m_nRxMode = std::max(0, index); });
    connect(m_edPort, &QLineEdit::textEdited, this, &CAdvancedSetup::TakeValues);
}

void CAdvancedSetup::OnOpen()
{
    const DONGLE_SLOT& slot = m_host.Slot(m_nSlot);
    {
        // Filling the box would otherwise call RefreshRxModes with the old port text still in
        // place; it runs once at the end instead.
        const QSignalBlocker blocker(m_type);
        m_type->clear();
        std::array<int, kDongleTypeCount> byOrder{};
        // Turns "type to place" into "place to type": a type with list order 2 goes into
        // byOrder[2]. The clamp keeps the index inside the array, and the orders must be distinct,
        // as a later type replaces an earlier one at the same place.
        for (int type = 0; type < kDongleTypeCount; ++type)
            byOrder[size_t(std::clamp(g_aDongleTypes[type].nListOrder, 0, kDongleTypeCount - 1))] = type;
        for (const int type : byOrder)
            m_type->addItem(TypeName(DWORD(type)), type);
        // The list position differs from the type code, so the entry is found by name. An unknown
        // type selects nothing, and accept refuses until one is chosen.
        m_type->setCurrentIndex(TypeInfo(slot.Type) ? m_type->findText(TypeName(slot.Type)) : -1);
    }
    m_strPort = slot.Port;
    m_nRxMode = int(slot.RXMode);
    // Has to come before RefreshRxModes, which reads the port back from the edit box and would
    // otherwise replace m_strPort with the former text.
    m_edPort->setText(m_strPort);
    RefreshRxModes();
}

void CAdvancedSetup::TakeValues()
{
    m_strPort = m_edPort->text();
}

void CAdvancedSetup::RefreshRxModes()
{
    TakeValues();
    const QVariant type = m_type->currentData();
    m_nType = type.isValid() ? type.toInt() : -1;
    const QStringList modes = ListenModes(DWORD(m_nType));
    // Without the blocker, clearing the box would report index -1 and its handler would set
    // m_nRxMode to 0 before the test below could keep it.
    const QSignalBlocker blocker(m_rxMode);
    m_rxMode->clear();
    m_rxMode->addItems(modes);
    // A mode carried over from the previous type stays only if the new list has it: 2 survives in
    // a list of three, 3 does not.
    if (m_nRxMode >= modes.size() || m_nRxMode <= 0) {
        // A receiver that is only on or off is preset to on.
        const DONGLE_TYPE_INFO* info = TypeInfo(DWORD(m_nType));
        m_nRxMode = info && info->nListenRow == 3 ? 1 : 0;
    }
    m_rxMode->setCurrentIndex(m_nRxMode < modes.size() ? m_nRxMode : -1);
}

void CAdvancedSetup::accept()
{
    TakeValues();
    const DONGLE_TYPE_INFO* info = TypeInfo(DWORD(m_nType));
    if (!info) {
        Refuse();
        return;
    }
    // Done before the comparison, so typing "3" for a slot already on "COM3" is no change and does
    // not reopen the driver.
    if (info->bComPort && IsPortNumber(m_strPort))
        m_strPort.prepend(QStringLiteral("COM"));
    DONGLE_SLOT& slot = m_host.Slot(m_nSlot);
    // Both comparisons come before any write: slot is a reference, and once assigned the values
    // would be equal.
    const bool bReopen = DWORD(m_nType) != slot.Type || m_strPort != slot.Port;
    const bool bModeChanged = DWORD(m_nRxMode) != slot.RXMode;
    if (!bReopen && !bModeChanged) {
        if (slot.dwStatus != 0)
            m_host.OpenSlot(m_nSlot); // a second chance for a failed interface
        m_host.UpdateListenState();
        CEditorDialog::accept();
        return;
    }
    // The mode goes in first: a driver reads it as it opens.
    slot.RXMode = DWORD(m_nRxMode);
    if (bReopen) {
        slot.Type = DWORD(m_nType);
        slot.Port = m_strPort;
        m_host.OpenSlot(m_nSlot);
    }
    m_host.SaveSettings();
    // A change of mode alone leaves a working driver open and retries only a failed one. After a
    // new type or port the slot has just been opened, so it is not tried twice.
    if (!bReopen && slot.dwStatus != 0)
        m_host.OpenSlot(m_nSlot);
    m_host.UpdateListenState();
    CEditorDialog::accept();
}

void RegisterDongleSetup()
{
    RegisterDongleSetupDialog([](QWidget* parent) -> BOOL {
        CMainSetup setup(parent);
        Prompts().RunModal(setup);
        return setup.m_bChanged;
    });
}
