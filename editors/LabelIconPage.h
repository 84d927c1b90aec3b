#pragma once
// The "Icon" page of the "Button Appearance" sheet: the button's icon picked from the icon list, or none, and
// its size (best fit or one of the seven sizes on the slider, the largest at the top). Every change goes to the
// button at once; the command that runs the sheet puts the button back on Cancel.
#include "editors/DialogPropSheet.h"

class CIconListCtrl;
class CUserButton;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class QSlider;

class CTabPropButtonLabelIcon : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 158;
    static constexpr UINT IDC_ICON_SIZE = 1061;
    static constexpr UINT IDC_BEST_FIT = 1095;
    static constexpr UINT IDC_CUSTOM = 1096;
    static constexpr UINT IDC_NO_ICON = 1192;
    static constexpr UINT IDC_ICONS = 1195;

    explicit CTabPropButtonLabelIcon(QWidget* parent = nullptr);

    void LoadFromButton(CUserButton* button);
    BOOL UpdatePage(BOOL bSave) override;

    CUserButton* m_pButton = nullptr;
    int m_nImage = -1;    // image index of the icon; -1 none
    int m_nIconSize = -1; // -1 best fit, else the size index 0..6
    int m_nSizeRadio = 0; // 0 best fit, 1 custom

protected:
    void OnInitDialog() override;
    // A new key function on the Text page may have brought its icon.
    void showEvent(QShowEvent* event) override;

private:
    void ApplyIcon();
    void SelectImageItem();
    void OnIconClicked();
    void OnNoIcon();
    void OnSizeRadio(int choice);
    void OnSliderMoved();

    CIconListCtrl* m_lcIcons;
    QPushButton* m_btnNoIcon;
    QButtonGroup* m_radios;
    QRadioButton* m_rbBestFit;
    QRadioButton* m_rbCustom;
    QSlider* m_slSize;
    bool m_bFilling = false;
};
