/*
 * Puts up the device properties sheet with its three pages. The Basic and Advanced pages edit
 * copies: LoadFromDevice fills their members, UpdatePage(false) shows these, UpdatePage(true)
 * checks the controls and takes them back, and StoreToDevice writes them to the device after OK.
 * The Color page differs, passing each choice to the device at once. On the Basic page the ticked
 * dongles steer the band controls, and the ticks it last took decide which zones and send options
 * the Advanced page offers.
 */
#include "editors/DevicePropTabs.h"

#include "app/Configuration.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/ConstantTables.h"
#include "drivers/DongleTypes.h"
#include "editors/ButtonViewers.h"
#include "editors/DataCheck.h"
#include "editors/DialogRules.h"
#include "editors/TabbedPropSheet.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/StateButton.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include "panels/QuilvaneButton.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <span>

namespace
{

constexpr int kMaxNameChars = 25;
constexpr int kMaxCustomKHz = 500;
constexpr int kMaxDelayFactor = 255;

// The object name is the control's id as a number, by which SetTips and findChild find it again.
// Returns the widget so that it fits an initialiser list.
template <typename T> T* Named(T* widget, UINT id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A control's tip, by the control's id and the tip's string id.
struct CONTROL_TIP {
    UINT id;
    UINT tip;
};

constexpr CONTROL_TIP kBasicTips[] = {
    {CTabPropDeviceBasic::IDC_DELAY_FACTOR, 2006},
    {CTabPropDeviceBasic::IDC_NAME, 2008},
    {CTabPropDeviceBasic::IDC_DONGLES, 2009},
    {CTabPropDeviceBasic::IDC_TYPE, 2060},
};
// The band radios speak of carriers, or of power line and RF while an X10 interface sets the band.
constexpr CONTROL_TIP kIRBandTips[] = {
    {CTabPropDeviceBasic::IDC_BAND_LOW, 2013},
    {CTabPropDeviceBasic::IDC_BAND_HIGH, 2012},
    {CTabPropDeviceBasic::IDC_BAND_CUSTOM, 2051},
};
constexpr CONTROL_TIP kX10BandTips[] = {
    {CTabPropDeviceBasic::IDC_BAND_LOW, 2116},
    {CTabPropDeviceBasic::IDC_BAND_HIGH, 2117},
    {CTabPropDeviceBasic::IDC_BAND_CUSTOM, 2118},
};
constexpr CONTROL_TIP kAdvancedTips[] = {
    {CTabPropDeviceAdv::IDC_REPEAT, 2084},       {CTabPropDeviceAdv::IDC_ZONE, 2085},
    {CTabPropDeviceAdv::IDC_UNIT_CODE, 2112},    {CTabPropDeviceAdv::IDC_HIDE_NOT_LEARN, 2059},
    {CTabPropDeviceAdv::IDC_POWER_BUTTON, 2054}, {CTabPropDeviceAdv::IDC_SET_POWER_BUTTON, 2054},
    {CTabPropDeviceAdv::IDC_POWER_DELAY, 2053},  {CTabPropDeviceAdv::IDC_SEND_METHOD, 2055},
};
constexpr UINT IDS_TIP_ACTIVATORS = 2021; // "...activate this %1"
constexpr UINT IDS_DEVICE = 2123;
constexpr int kMaxTipChars = 79;

void SetTips(QWidget* page, std::span<const CONTROL_TIP> tips)
{
    for (const CONTROL_TIP& t : tips)
        if (auto* control = page->findChild<QWidget*>(QString::number(t.id)))
            control->setToolTip(LoadResString(t.tip));
}

QString DongleTypeName(DWORD type)
{
    // A type past the table gives an empty name.
    return type < DWORD(kDongleTypeCount) ? QString::fromUtf16(g_aDongleTypes[type].szName) : QString();
}

} // namespace

CTabPropDeviceBasic::CTabPropDeviceBasic(QWidget* parent)
    : CDialogPropSheet(IDD, parent), m_cbType(Named(new QComboBox(this), IDC_TYPE)),
      m_edName(Named(new QLineEdit(this), IDC_NAME)), m_edDelayFactor(Named(new QLineEdit(this), IDC_DELAY_FACTOR)),
      m_grpBand(Named(new QGroupBox(QStringLiteral("Default IR Band"), this), IDC_BAND_FRAME)),
      m_radios(new QButtonGroup(this)), m_rbLow(Named(new QRadioButton(QStringLiteral("Low")), IDC_BAND_LOW)),
      m_rbHigh(Named(new QRadioButton(QStringLiteral("High")), IDC_BAND_HIGH)),
      m_rbCustom(Named(new QRadioButton(QStringLiteral("Custom:")), IDC_BAND_CUSTOM)),
      m_edCustomKHz(Named(new QLineEdit, IDC_CUSTOM_KHZ)), m_lbDongles(Named(new QListWidget(this), IDC_DONGLES))
{
    // The button ids are the band choices themselves, so idClicked and button() need no
    // translation.
    m_radios->addButton(m_rbLow, kBandLow);
    m_radios->addButton(m_rbHigh, kBandHigh);
    m_radios->addButton(m_rbCustom, kBandCustom);
    auto* band = new QHBoxLayout(m_grpBand);
    // The radios were made without a parent; this layout makes them children of the group box,
    // which is why disabling the group disables them too.
    band->addWidget(m_rbLow);
    band->addWidget(m_rbHigh);
    band->addWidget(m_rbCustom);
    band->addWidget(m_edCustomKHz);
    band->addWidget(new QLabel(QStringLiteral("kHz")));
    m_edCustomKHz->setEnabled(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device Type:"), m_cbType);
    form->addRow(QStringLiteral("Device Name:"), m_edName);
    form->addRow(QStringLiteral("Device Delay Factor:"), m_edDelayFactor);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_grpBand);
    layout->addWidget(new QLabel(QStringLiteral("Send commands via the following dongles")));
    layout->addWidget(m_lbDongles);

    // idClicked reports clicks, not setChecked, so OnBandRadio can check a radio itself without
    // being called again.
    connect(m_radios, &QButtonGroup::idClicked, this, [this](int id) { OnBandRadio(id); });
    connect(m_cbType, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
    // OnDonglesChanged changes rows itself, and those changes come back here; m_bFilling stops
    // that loop.
    connect(m_lbDongles, &QListWidget::itemChanged, this, [this] {
        if (!m_bFilling)
            OnDonglesChanged();
    });
    SetTips(this, kBasicTips);
    SetTips(this, kIRBandTips);
}

void CTabPropDeviceBasic::LoadFromDevice(CIRDevice* device)
{
    m_pDevice = device;
    m_nTypeCode = device->m_nDeviceType;
    m_strName = device->GetName();
    m_nDelayFactor = device->m_nDelayFactor;
    // The device keeps the band in one field; it is split here into choice and kHz, and
    // StoreToDevice joins them again.
    const BandRadios radios = BandFieldToRadios(device->m_nBand);
    m_nBandChoice = radios.nChoice;
    m_nCustomKHz = radios.nCustomKHz;
    // The device's list may be shorter than the slot table; slots it does not reach count as
    // unticked.
    for (int i = 0; i < kDongleSlotCount; ++i)
        m_abDongles[i] = i < device->m_aDongles.size() && device->m_aDongles[i] != 0;
}

void CTabPropDeviceBasic::StoreToDevice()
{
    m_pDevice->m_nDeviceType = m_nTypeCode;
    m_pDevice->SetName(m_strName);
    // UpdatePage(true) holds the factor to 0..255, so the cast loses nothing.
    m_pDevice->m_nDelayFactor = BYTE(m_nDelayFactor);
    m_pDevice->m_nBand = BandRadiosToField({m_nBandChoice, m_nCustomKHz});
    QByteArray dongles(kDongleSlotCount, 0);
    for (int i = 0; i < kDongleSlotCount; ++i)
        dongles[i] = m_abDongles[i] ? 1 : 0;
    m_pDevice->m_aDongles = dongles;
}

DongleSlotTypes CTabPropDeviceBasic::SlotTypes() const
{
    DongleSlotTypes types{};
    for (int i = 0; i < kDongleSlotCount; ++i)
        types[i] = theApp.m_aDongleSlots[i].Type;
    return types;
}

DongleTicks CTabPropDeviceBasic::TickedRows() const
{
    DongleTicks ticked{};
    for (int i = 0; i < kDongleSlotCount && i < m_lbDongles->count(); ++i)
        ticked[i] = m_lbDongles->item(i)->checkState() == Qt::Checked;
    return ticked;
}

void CTabPropDeviceBasic::OnInitDialog()
{
    m_bFilling = true;
    FillTypeCodeList(m_cbType, TCF_DEVICE_TYPE);
    m_lbDongles->clear();
    const DongleSlotTypes types = SlotTypes();
    for (int i = 0; i < kDongleSlotCount; ++i) {
        auto* row = new QListWidgetItem(QStringLiteral("%1 - %2").arg(i).arg(DongleTypeName(types[i])), m_lbDongles);
        // A saved tick for a slot without a dongle is shown unticked. As UpdatePage(true) reads
        // the rows, saving then drops it from the device.
        row->setCheckState(m_abDongles[i] && types[i] != DWORD(DTYPE_NONE) ? Qt::Checked : Qt::Unchecked);
    }
    m_bFilling = false;
    CDialogPropSheet::OnInitDialog();
    m_nPrevTypeSel = m_cbType->currentIndex();
    // The ticks set above were hidden by m_bFilling, so their effects are worked out here once.
    OnDonglesChanged();
}

// Every change of the ticks: the rows of another signal family go, and the band group follows the dongles.
void CTabPropDeviceBasic::OnDonglesChanged()
{
    const DongleTicks enabled = EnabledDongleRows(SlotTypes(), TickedRows());
    m_bFilling = true;
    for (int i = 0; i < kDongleSlotCount && i < m_lbDongles->count(); ++i) {
        QListWidgetItem* row = m_lbDongles->item(i);
        row->setFlags(enabled[i] ? row->flags() | Qt::ItemIsEnabled : row->flags() & ~Qt::ItemIsEnabled);
        if (!enabled[i])
            row->setCheckState(Qt::Unchecked);
    }
    m_bFilling = false;

    // Read after the loop, so the rows just unticked no longer count.
    m_band = BandControlsForTicks(SlotTypes(), TickedRows());
    const bool x10 = m_band.bX10Texts;
    m_grpBand->setTitle(x10 ? QStringLiteral("X10 Band") : QStringLiteral("Default IR Band"));
    m_rbLow->setText(x10 ? QStringLiteral("PL") : QStringLiteral("Low"));
    m_rbHigh->setText(x10 ? QStringLiteral("RF") : QStringLiteral("High"));
    m_rbCustom->setText(x10 ? QStringLiteral("PL+RF") : QStringLiteral("Custom"));
    // Both tables have three entries, so both arms are the same fixed-length span type; tables of
    // different lengths would not compile here.
    SetTips(this, m_band.bX10Bands || m_band.bX10Fixed ? std::span(kX10BandTips) : std::span(kIRBandTips));
    m_edDelayFactor->setEnabled(m_band.bDelayFactor);
    m_grpBand->setEnabled(m_band.bLowHighEnabled);
    m_rbLow->setEnabled(m_band.bLowHighEnabled);
    m_rbHigh->setEnabled(m_band.bLowHighEnabled);
    m_rbCustom->setEnabled(m_band.bCustomEnabled);
    // A custom choice that these dongles do not offer falls back to Low, except that with
    // bX10Bands set it is kept. The other arm repeats the present choice, so that the kHz shown
    // follows the new ticks.
    if (!m_band.bBandCustom && m_nBandChoice == kBandCustom && !m_band.bX10Bands)
        OnBandRadio(kBandLow);
    else
        OnBandRadio(m_nBandChoice);
}

void CTabPropDeviceBasic::UpdateBandKHz()
{
    // A custom carrier is the user's own and does not follow the dongles.
    if (m_nBandChoice != kBandLow && m_nBandChoice != kBandHigh)
        return;
    const DongleTicks ticked = TickedRows();
    int nKHz = kNoDongleBandKHz;
    for (int i = 0; i < kDongleSlotCount; ++i) {
        // The first ticked slot decides. With Low chosen and slots 1 and 3 ticked, the divider in
        // slot 1's TXLoBand is shown in kHz.
        if (ticked[i]) {
            const DONGLE_SLOT& slot = theApp.m_aDongleSlots[i];
            nKHz = CarrierKHzOfDivider(m_nBandChoice == kBandLow ? slot.TXLoBand : slot.TXHiBand);
            break;
        }
    }
    m_edCustomKHz->setText(QString::number(nKHz));
}

void CTabPropDeviceBasic::OnBandRadio(int nChoice)
{
    m_nBandChoice = nChoice;
    m_radios->button(nChoice)->setChecked(true);
    // One edit serves all three choices: the custom value here, the dongle's carrier otherwise.
    // The custom value comes from the member, so changing to Low and back shows the one last
    // taken.
    if (nChoice == kBandCustom) {
        m_edCustomKHz->setText(QString::number(m_nCustomKHz));
        m_edCustomKHz->setEnabled(m_band.bBandCustom);
        return;
    }
    UpdateBandKHz();
    m_edCustomKHz->setEnabled(false);
}

// The name follows the type while the user has not typed one of their own.
void CTabPropDeviceBasic::OnTypeChanged()
{
    // Row 0 yields an empty name, as does having no row.
    const auto typeText = [this](int index) { return index > 0 ? m_cbType->itemText(index) : QString(); };
    const int nSel = m_cbType->currentIndex();
    // With type and name both "TV", choosing "DVD" renames the device; a name such as "Den" stays.
    // An emptied name counts as not chosen, and without an earlier row the name is left alone.
    if (m_nPrevTypeSel >= 0 && (m_edName->text().isEmpty() || m_edName->text() == typeText(m_nPrevTypeSel)))
        m_edName->setText(typeText(nSel));
    m_nPrevTypeSel = nSel;
}

BOOL CTabPropDeviceBasic::UpdatePage(BOOL bSave)
{
    if (!bSave) {
        m_bFilling = true;
        m_edName->setText(m_strName);
        m_edDelayFactor->setText(QString::number(m_nDelayFactor));
        m_edCustomKHz->setText(QString::number(m_nCustomKHz));
        // A type code missing from the list gives -1, which becomes row 0.
        m_cbType->setCurrentIndex(std::max(0, m_cbType->findData(m_nTypeCode)));
        m_nPrevTypeSel = m_cbType->currentIndex();
        m_bFilling = false;
        OnBandRadio(m_nBandChoice);
        return true;
    }
    // A local, so that a refused entry leaves m_nCustomKHz alone. Delay factor and name go
    // straight into members, so a later refusal may find them already changed; the device is not
    // touched until StoreToDevice.
    int nKHz = m_nCustomKHz;
    if (!TakeInt(m_edDelayFactor, 0, kMaxDelayFactor, &m_nDelayFactor) ||
        !TakeText(m_edName, kMaxNameChars, &m_strName))
        return false;
    // For Low and High the edit shows a dongle's carrier, not an entry, so it is not read.
    if (m_nBandChoice == kBandCustom && !TakeInt(m_edCustomKHz, 0, kMaxCustomKHz, &nKHz))
        return false;
    m_nTypeCode = m_cbType->currentData().toInt();
    m_abDongles = TickedRows();
    // Needs the ticks taken just above, since a custom carrier is passed on together with the
    // ticked slots.
    m_nCustomKHz = m_nBandChoice == kBandCustom ? CarrierForTickedSlots(nKHz, SlotTypes(), m_abDongles) : nKHz;
    return true;
}

CColorSelectBox::CColorSelectBox(QWidget* owner) : QLabel(owner), m_pOwner(owner)
{
    // Makes the label paint its palette's Window colour, the one SetColor changes.
    setAutoFillBackground(true);
    setMinimumSize(40, 20);
    setFocusPolicy(Qt::TabFocus);
}

void CColorSelectBox::SetColor(COLORREF color)
{
    m_crColor = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorOf(color));
    setPalette(palette);
}

namespace
{
COLORREF ColorRefOf(const QColor& color)
{
    // Red goes into the low byte: red 255, green 128, blue 0 gives 0x0080FF.
    return COLORREF(color.red() | color.green() << 8 | color.blue() << 16);
}
} // namespace

BOOL CColorSelectBox::SelectColor()
{
    // The custom colours are held by the main window and lent to the chooser; without a main
    // window both copying loops are skipped.
    COLORREF* custom = g_pMainDlg ? g_pMainDlg->GetCustomColors() : nullptr;
    for (int i = 0; custom && i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(i, ColorOf(custom[i]));
    QColorDialog chooser(ColorOf(m_crColor), m_pOwner);
    const bool bChosen = Prompts().RunModal(chooser) == IDOK && chooser.selectedColor().isValid();
    // Copied back before the test below, so custom colours mixed in a cancelled chooser are kept
    // too.
    for (int i = 0; custom && i < kCustomColorCount; ++i)
        custom[i] = ColorRefOf(QColorDialog::customColor(i));
    if (!bChosen)
        return false;
    SetColor(ColorRefOf(chooser.selectedColor()));
    return true;
}

bool CColorSelectBox::event(QEvent* event)
{
    // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress instead of running a
    // shortcut bound to it. Both events can arrive for one press, so the action waits for the
    // KeyPress.
    const bool bKey = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    const int key = bKey ? static_cast<QKeyEvent*>(event)->key() : 0;
    if (key != Qt::Key_F1 && key != Qt::Key_Space)
        return QLabel::event(event);
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        if (key == Qt::Key_F1)
            Prompts().Help(DialogHelpContext(kHelpTopicColorSwatch));
        else
            emit clicked();
    }
    return true;
}

void CColorSelectBox::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

// The three tables are indexed by entry, 2 * group + kind: even is fill, odd is text, so entry 5
// is the text default of button groups. Their order has to agree.
const UINT CTabPropDeviceColor::kSwatchIds[kEntries] = {1209, 1208, 1217, 1216, 1211, 1210};
const UINT CTabPropDeviceColor::kSetIds[kEntries] = {1213, 1002, 1219, 1004, 1215, 1003};
const UINT CTabPropDeviceColor::kClearIds[kEntries] = {1012, 1212, 1014, 1218, 1013, 1214};

CTabPropDeviceColor::CTabPropDeviceColor(QWidget* parent) : CDialogPropSheet(IDD, parent)
{
    auto* layout = new QVBoxLayout(this);
    const struct {
        int group;
        const char* title;
        const char* unset;
    } frames[] = {{0, "Device Panel Custom Colors", "Use Default"},
                  {2, "ButtonGroup Default Colors", "Not Set"},
                  {1, "Button Default Colors", "Not Set"}};
    for (const auto& f : frames) {
        auto* frame = new QGroupBox(QString::fromLatin1(f.title), this);
        auto* grid = new QGridLayout(frame);
        // Counts down so that text, kind 1, takes grid row 0 and fill takes row 1.
        for (int kind = 1; kind >= 0; --kind) {
            const int entry = 2 * f.group + kind;
            m_rows[entry] = AddColorRow(
                this, grid, 1 - kind, {kSwatchIds[entry], kSetIds[entry], kClearIds[entry], Selector(entry)},
                QString::fromLatin1(f.unset), [this, entry] { OnSet(entry); }, [this, entry] { OnClear(entry); });
        }
        layout->addWidget(frame);
    }
}

DWORD CTabPropDeviceColor::Selector(int entry)
{
    // Entry 5 gives 2 * 16 + CLRSEL_TEXT; entry 0 gives CLRSEL_FILL.
    return DWORD(entry / 2) * 16 + (entry % 2 ? CLRSEL_TEXT : CLRSEL_FILL);
}

void CTabPropDeviceColor::LoadFromDevice(CIRDevice* device)
{
    m_pDevice = device;
    for (int entry = 0; entry < kEntries; ++entry)
        m_abColorSet[entry] = device->GetColor(Selector(entry), &m_acrColor[entry]) == 1;
}

BOOL CTabPropDeviceColor::UpdatePage(BOOL bSave)
{
    // Nothing to take on saving, as OnSet and OnClear have already written to the device.
    if (!bSave)
        Refresh();
    return true;
}

void CTabPropDeviceColor::Refresh()
{
    for (int entry = 0; entry < kEntries; ++entry)
        ShowColorRow(m_rows[entry], m_abColorSet[entry], m_acrColor[entry]);
}

void CTabPropDeviceColor::Apply(int entry)
{
    m_pDevice->SetColor(Selector(entry), m_abColorSet[entry] ? &m_acrColor[entry] : nullptr);
}

// A panel colour carries the button-group default of its kind along while that default is unset or the same.
void CTabPropDeviceColor::OnSet(int entry)
{
    const int groupDefault = 4 + entry % 2;
    // Worked out before the choice, because it compares the default with the panel's old colour.
    // Entry 1, panel text, carries entry 5: if both were red and blue is chosen, both become blue,
    // while a default of another colour stays.
    const bool bCarry = entry < 2 && (!m_abColorSet[groupDefault] ||
                                      (m_abColorSet[entry] && m_acrColor[groupDefault] == m_acrColor[entry]));
    m_rows[entry].swatch->SetColor(m_acrColor[entry]);
    if (!m_rows[entry].swatch->SelectColor())
        return;
    m_acrColor[entry] = m_rows[entry].swatch->m_crColor;
    m_abColorSet[entry] = true;
    Apply(entry);
    if (bCarry) {
        m_acrColor[groupDefault] = m_acrColor[entry];
        m_abColorSet[groupDefault] = true;
        Apply(groupDefault);
    }
    // Once, after both colours are written.
    m_pDevice->RefreshColors();
    Refresh();
}

void CTabPropDeviceColor::OnClear(int entry)
{
    const int groupDefault = 4 + entry % 2;
    // Also worked out first, as the line after it drops the flag being tested. A default equal to
    // the panel colour is cleared with it; one that differs stays.
    const bool bCarry = entry < 2 && (!m_abColorSet[groupDefault] ||
                                      (m_abColorSet[entry] && m_acrColor[groupDefault] == m_acrColor[entry]));
    m_abColorSet[entry] = false;
    Apply(entry);
    if (bCarry) {
        m_abColorSet[groupDefault] = false;
        Apply(groupDefault);
    }
    m_pDevice->RefreshColors();
    Refresh();
}

CTabPropDeviceAdv::CTabPropDeviceAdv(QWidget* parent)
    : CDialogPropSheet(IDD, parent),
      m_chkHide(Named(new QCheckBox(QStringLiteral("Hide Device when not in Learn Mode"), this), IDC_HIDE_NOT_LEARN)),
      m_chkNoWeb(Named(new QCheckBox(QStringLiteral("Don't show Device in Web Interface"), this), IDC_NO_WEB)),
      m_stPowerButton(Named(new QLabel(QStringLiteral("Disabled"), this), IDC_POWER_BUTTON)),
      m_edPowerDelay(Named(new QLineEdit(this), IDC_POWER_DELAY)),
      m_cbSendMethod(Named(new QComboBox(this), IDC_SEND_METHOD)), m_cbRepeat(Named(new QComboBox(this), IDC_REPEAT)),
      m_cbZone(Named(new QComboBox(this), IDC_ZONE)), m_cbUnitCode(Named(new QComboBox(this), IDC_UNIT_CODE)),
      m_stActivators(Named(new QLabel(this), IDC_ACTIVATORS))
{
    // The row numbers are the stored send method, so the order of the texts matters.
    m_cbSendMethod->addItems({QStringLiteral("Send Full Signal (default)"), QStringLiteral("One Segment per Click"),
                              QStringLiteral("Delay Between Segments")});
    for (int i = 0; i <= 9; ++i)
        m_cbRepeat->addItem(QString::number(i));
    // Row 0 is ALL, so a row number equals the unit code it shows.
    m_cbUnitCode->addItem(QStringLiteral("ALL"));
    for (int i = 1; i <= 16; ++i)
        m_cbUnitCode->addItem(QString::number(i));
    auto* form = new QFormLayout(this);
    form->addRow(m_chkHide);
    form->addRow(m_chkNoWeb);
    form->addRow(QStringLiteral("Power button:"),
                 WithSetButton(m_stPowerButton, IDC_SET_POWER_BUTTON, [this] { OnSetPowerButton(); }));
    form->addRow(QStringLiteral("Power delay (seconds):"), m_edPowerDelay);
    form->addRow(QStringLiteral("Send method:"), m_cbSendMethod);
    form->addRow(QStringLiteral("Repeat:"), m_cbRepeat);
    form->addRow(QStringLiteral("Zone:"), m_cbZone);
    form->addRow(QStringLiteral("Unit code:"), m_cbUnitCode);
    form->addRow(QStringLiteral("Activators:"),
                 WithSetButton(m_stActivators, IDC_SET_ACTIVATORS, [this] { OnSetActivators(); }));
    SetTips(this, kAdvancedTips);
    const QString activatorsTip = LoadResString(IDS_TIP_ACTIVATORS).arg(LoadResString(IDS_DEVICE)).left(kMaxTipChars);
    for (const UINT id : {IDC_ACTIVATORS, IDC_SET_ACTIVATORS})
        findChild<QWidget*>(QString::number(id))->setToolTip(activatorsTip);
}

QLayout* CTabPropDeviceAdv::WithSetButton(QLabel* label, UINT id, const std::function<void()>& onSet)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label, 1);
    auto* set = Named(new QPushButton(QStringLiteral("Set"), this), id);
    connect(set, &QPushButton::clicked, this, onSet);
    row->addWidget(set);
    return row;
}

void CTabPropDeviceAdv::OnSetPowerButton()
{
    // Takes what was typed first, since the UpdatePage(false) below rewrites the controls. A
    // refused delay ends here, before the chooser opens.
    if (!UpdatePage(true))
        return;
    // A power button that is not a CStateButton is passed to the chooser as null.
    CStateButtonViewerDialog chooser(m_pDevice, dynamic_cast<CStateButton*>(m_pPowerButton), this);
    if (Prompts().RunModal(chooser) != IDOK)
        return;
    m_pPowerButton = dynamic_cast<CUserButton*>(chooser.m_pChosen);
    // A power button with no delay gets three seconds as a start; the user can still change it.
    if (m_pPowerButton && m_nPowerDelay == 0)
        m_nPowerDelay = 3;
    UpdatePage(false);
}

void CTabPropDeviceAdv::OnSetActivators()
{
    QWidget* sheet = window();
    QWidget* mainWindow = g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr;
    const bool bMainEnabled = mainWindow && mainWindow->isEnabled();
    // While the list is edited the main window takes input and the sheet does not. The main
    // window's earlier state is restored afterwards, so one that was disabled is disabled again.
    sheet->setEnabled(false);
    if (mainWindow)
        mainWindow->setEnabled(true);
    PanelHost().EditButtonList(ButtonListEdit::Activators, m_pDevice, &m_activators);
    if (mainWindow)
        mainWindow->setEnabled(bMainEnabled);
    sheet->setEnabled(true);
    // The user may have turned to another device's tab meanwhile.
    if (g_pMainDlg)
        g_pMainDlg->SelectTabOf(m_pDevice);
    UpdatePage(false);
}

void CTabPropDeviceAdv::LoadFromDevice(CIRDevice* device)
{
    m_pDevice = device;
    m_bHideNotLearn = device->m_wFlags & 1;
    m_bNoWeb = device->m_wFlags & 2;
    m_nPowerDelay = int(device->m_tsPowerOnWait);
    m_pPowerButton = device->m_pPowerOnButton;
    m_nSendMethod = device->m_nSendMethod;
    m_nRepeat = device->m_nRepeat;
    m_nZone = device->GetZone();
    m_nUnitCode = device->m_nUnitCode;
    // A copy, so OnSetActivators edits the page's own list and the device's stays as it was until
    // StoreToDevice.
    m_activators.Copy(device->m_aActivators);
}

void CTabPropDeviceAdv::StoreToDevice()
{
    // Only bits 0 and 1 belong to this page: flags 0x12 with just Hide checked become 0x11.
    m_pDevice->m_wFlags = WORD((m_pDevice->m_wFlags & ~3) | (m_bHideNotLearn ? 1 : 0) | (m_bNoWeb ? 2 : 0));
    m_pDevice->m_tsPowerOnWait = m_nPowerDelay;
    m_pDevice->m_pPowerOnButton = m_pPowerButton;
    m_pDevice->m_nSendMethod = m_nSendMethod;
    m_pDevice->m_nRepeat = m_nRepeat;
    m_pDevice->SetZone(m_nZone);
    m_pDevice->m_nUnitCode = m_nUnitCode;
    m_pDevice->m_aActivators.Copy(m_activators);
}

void CTabPropDeviceAdv::showEvent(QShowEvent* event)
{
    CDialogPropSheet::showEvent(event);
    // Each showing rebuilds the zone list, as the ticks may have changed on the Basic page in
    // between.
    UpdatePage(false);
}

BOOL CTabPropDeviceAdv::UpdatePage(BOOL bSave)
{
    if (bSave) {
        // The one check comes first, so a refusal leaves the members unchanged.
        if (!TakeInt(m_edPowerDelay, 0, 99, &m_nPowerDelay))
            return false;
        m_bHideNotLearn = m_chkHide->isChecked();
        m_bNoWeb = m_chkNoWeb->isChecked();
        m_nSendMethod = m_cbSendMethod->currentIndex();
        m_nRepeat = m_cbRepeat->currentIndex();
        m_nZone = m_cbZone->currentIndex();
        m_nUnitCode = m_cbUnitCode->currentIndex();
        return true;
    }
    m_stPowerButton->setText(m_pPowerButton ? m_pPowerButton->GetName(1) : QStringLiteral("NOT DEFINED"));
    m_edPowerDelay->setEnabled(m_pPowerButton != nullptr);
    m_stActivators->setText(m_activators.GetSize() > 0 ? QStringLiteral("DEFINED") : QStringLiteral("NOT DEFINED"));
    // Without a Basic page no slot counts as ticked.
    const DongleTicks ticked = m_pBasicPage ? m_pBasicPage->m_abDongles : DongleTicks{};
    const ZoneList zones = ZonesForTickedSlots(theApp.m_aDongleSlots, ticked);
    m_cbZone->clear();
    m_cbZone->addItem(QStringLiteral("ALL"));
    m_cbZone->addItems(zones.zones);
    // The new list may be shorter than the one the zone was chosen from. With ALL in row 0, a zone
    // number is its row.
    m_nZone = ClampZoneChoice(m_nZone, int(zones.zones.size()));
    m_cbZone->setEnabled(!zones.zones.isEmpty());
    m_cbUnitCode->setEnabled(zones.nCodeTotal > 0);
    m_cbSendMethod->setEnabled(zones.bAnyIR);
    m_cbRepeat->setEnabled(zones.bAnyIR);
    m_chkHide->setChecked(m_bHideNotLearn);
    m_chkNoWeb->setChecked(m_bNoWeb);
    m_edPowerDelay->setText(QString::number(m_nPowerDelay));
    m_cbSendMethod->setCurrentIndex(m_nSendMethod);
    m_cbRepeat->setCurrentIndex(m_nRepeat);
    m_cbZone->setCurrentIndex(m_nZone);
    m_cbUnitCode->setCurrentIndex(m_nUnitCode);
    return true;
}

void RegisterDeviceProperties()
{
    RegisterDevicePropertiesDialog([](CIRDevice* device) {
        CTabbedPropSheet sheet;
        CTabPropDeviceBasic basic;
        basic.LoadFromDevice(device);
        CTabPropDeviceColor color;
        color.LoadFromDevice(device);
        sheet.AddPage(&basic, QStringLiteral("Basic"));
        sheet.AddPage(&color, QStringLiteral("Color"));
        // The pages are locals declared after the sheet and so are destroyed before it. Were a
        // page a child of the sheet, the other order would have the sheet delete a local.
        CTabPropDeviceAdv advanced;
        advanced.LoadFromDevice(device);
        // Set before the sheet runs, because showing the page asks the Basic page for its ticks.
        advanced.m_pBasicPage = &basic;
        sheet.AddPage(&advanced, QStringLiteral("Advanced"));
        sheet.SetAnchor(RECT{}, QStringLiteral("Device Properties"));
        // Any other ending leaves out both stores; chosen colours are already in the device by
        // then.
        if (sheet.RunModal() != IDOK)
            return false;
        basic.StoreToDevice();
        advanced.StoreToDevice();
        return true;
    });
}
