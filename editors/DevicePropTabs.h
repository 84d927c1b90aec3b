#pragma once
// The device's property tabs in the "Properties" sheet, run by the device tab menu's "Device Properties...":
// "Basic" edits the type, name, delay factor, band and the dongles the device sends through. The page edits
// copies; the command writes them back after OK.
#include "editors/ColorEntries.h"
#include "editors/DeviceTabRules.h"
#include "editors/DialogPropSheet.h"
#include "panels/UserButtonArray.h"

#include <QLabel>
#include <functional>

#include <array>

class CIRDevice;
class CUserButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QPushButton;

class CTabPropDeviceBasic : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 160;
    static constexpr UINT IDC_DELAY_FACTOR = 1050;
    static constexpr UINT IDC_NAME = 1052;
    static constexpr UINT IDC_BAND_HIGH = 1063;
    static constexpr UINT IDC_BAND_LOW = 1064;
    static constexpr UINT IDC_BAND_CUSTOM = 1065;
    static constexpr UINT IDC_DONGLES = 1154;
    static constexpr UINT IDC_CUSTOM_KHZ = 1184;
    static constexpr UINT IDC_BAND_FRAME = 1190;
    static constexpr UINT IDC_TYPE = 1204;

    explicit CTabPropDeviceBasic(QWidget* parent = nullptr);

    void LoadFromDevice(CIRDevice* device);
    void StoreToDevice();
    BOOL UpdatePage(BOOL bSave) override;

    CIRDevice* m_pDevice = nullptr;
    int m_nTypeCode = -1;
    QString m_strName;
    int m_nDelayFactor = 0;
    int m_nBandChoice = kBandLow;
    int m_nCustomKHz = 32;
    DongleTicks m_abDongles{};
    BandControls m_band;

protected:
    void OnInitDialog() override;

private:
    DongleSlotTypes SlotTypes() const;
    DongleTicks TickedRows() const;
    void OnDonglesChanged();
    void UpdateBandKHz();
    void OnBandRadio(int nChoice);
    void OnTypeChanged();

    QComboBox* m_cbType;
    QLineEdit* m_edName;
    QLineEdit* m_edDelayFactor;
    QGroupBox* m_grpBand;
    QButtonGroup* m_radios;
    QRadioButton* m_rbLow;
    QRadioButton* m_rbHigh;
    QRadioButton* m_rbCustom;
    QLineEdit* m_edCustomKHz;
    QListWidget* m_lbDongles;
    int m_nPrevTypeSel = -1;
    bool m_bFilling = false;
};

// Makes the device tab menu's "Device Properties..." run the device tabs.
void RegisterDeviceProperties();

// A colour swatch: a box painted in its colour; SelectColor runs the colour chooser from it. It takes the
// focus by Tab; Space then chooses, and the help key opens the swatch's own topic.
class CColorSelectBox : public QLabel
{
    Q_OBJECT
public:
    explicit CColorSelectBox(QWidget* owner);
    void SetColor(COLORREF color);
    // TRUE with m_crColor the user's choice; a chooser closed without one changes nothing. The chooser offers
    // the main window's sixteen custom colours and gives back what the user made of them.
    BOOL SelectColor();

    COLORREF m_crColor = 0;
    QWidget* m_pOwner;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

signals:
    void clicked();
};

// "Color": the panel's colours and the defaults of its groups and buttons, applied to the device at once; the
// device's RunProperties puts them back on Cancel.
class CTabPropDeviceColor : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 162;
    // Entries are 2 x group + kind: group 0 panel, 1 button default, 2 group default; kind 0 fill, 1 text.
    static constexpr int kEntries = 6;
    // By entry: swatch, Set and Clear control ids.
    static const UINT kSwatchIds[kEntries];
    static const UINT kSetIds[kEntries];
    static const UINT kClearIds[kEntries];

    explicit CTabPropDeviceColor(QWidget* parent = nullptr);
    void LoadFromDevice(CIRDevice* device);
    BOOL UpdatePage(BOOL bSave) override;

    CIRDevice* m_pDevice = nullptr;
    std::array<COLORREF, kEntries> m_acrColor{};
    std::array<bool, kEntries> m_abColorSet{};

private:
    static DWORD Selector(int entry);
    void OnSet(int entry);
    void OnClear(int entry);
    void Apply(int entry);
    void Refresh();

    std::array<COLOR_ROW, kEntries> m_rows{};
};

class QCheckBox;

// "Advanced": the flags, power-on delay, send method, repeat, zone and unit code. The zone list follows the
// dongles ticked on the Basic page of the same sheet.
class CTabPropDeviceAdv : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 161;
    static constexpr UINT IDC_HIDE_NOT_LEARN = 1173;
    static constexpr UINT IDC_NO_WEB = 1174;
    static constexpr UINT IDC_POWER_BUTTON = 1185;
    static constexpr UINT IDC_POWER_DELAY = 1188;
    static constexpr UINT IDC_SEND_METHOD = 1189;
    static constexpr UINT IDC_REPEAT = 1221;
    static constexpr UINT IDC_ZONE = 1222;
    static constexpr UINT IDC_UNIT_CODE = 1223;
    static constexpr UINT IDC_ACTIVATORS = 1134;
    static constexpr UINT IDC_SET_POWER_BUTTON = 1186;
    static constexpr UINT IDC_SET_ACTIVATORS = 1119;

    explicit CTabPropDeviceAdv(QWidget* parent = nullptr);
    void LoadFromDevice(CIRDevice* device);
    void StoreToDevice();
    BOOL UpdatePage(BOOL bSave) override;

    CIRDevice* m_pDevice = nullptr;
    CTabPropDeviceBasic* m_pBasicPage = nullptr;
    CUserButton* m_pPowerButton = nullptr;
    bool m_bHideNotLearn = false;
    bool m_bNoWeb = false;
    int m_nPowerDelay = 0;
    int m_nSendMethod = 0;
    int m_nRepeat = 0;
    int m_nZone = 0;
    int m_nUnitCode = 0;
    // The activator editor works on this copy; OK puts it into the device, Cancel leaves the device's list.
    CUserButtonArray m_activators;

protected:
    // The zones follow the Basic tab, which may have changed since this tab last showed.
    void showEvent(QShowEvent* event) override;

private:
    // The state button chooser; a button chosen without a delay waits 3 seconds.
    void OnSetPowerButton();
    // The activator editor on the device's list, with the main window usable for clicking buttons into it.
    void OnSetActivators();
    QLayout* WithSetButton(QLabel* label, UINT id, const std::function<void()>& onSet);

    QCheckBox* m_chkHide;
    QCheckBox* m_chkNoWeb;
    QLabel* m_stPowerButton;
    QLineEdit* m_edPowerDelay;
    QComboBox* m_cbSendMethod;
    QComboBox* m_cbRepeat;
    QComboBox* m_cbZone;
    QComboBox* m_cbUnitCode;
    QLabel* m_stActivators;
};
