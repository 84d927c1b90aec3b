#pragma once
// The device's property tabs in the "Properties" sheet, run by the device tab menu's "Device Properties...":
// "Basic" edits the type, name, delay factor, band and the dongles the device sends through. The page edits
// copies; the command writes them back after OK.
#include "editors/DeviceTabRules.h"
#include "editors/DialogPropSheet.h"

class CIRDevice;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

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
