#pragma once
// The "Text" page of the "Button Appearance" sheet: the label, whether the window shows it, its text size (best
// fit or a font chosen on the slider) and the button's key function. Every change goes to the button at once;
// the command that runs the sheet puts the button back on Cancel.
#include "editors/DialogPropSheet.h"

class CUserButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class CLimitedTextEdit;
class QRadioButton;
class QSlider;

class CTabPropButtonLabelText : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 157;
    static constexpr UINT IDC_LABEL = 1056;
    static constexpr UINT IDC_TEXT_SIZE = 1060;
    static constexpr UINT IDC_BEST_FIT = 1097;
    static constexpr UINT IDC_CUSTOM = 1098;
    static constexpr UINT IDC_NO_TEXT = 1202;
    static constexpr UINT IDC_FUNCTION = 1203;
    static constexpr int kMaxLabelChars = 90;

    explicit CTabPropButtonLabelText(QWidget* parent = nullptr);

    void LoadFromButton(CUserButton* button);
    BOOL UpdatePage(BOOL bSave) override;

    CUserButton* m_pButton = nullptr;
    int m_nFunction = -1; // row of the type-code table; -1 none
    QString m_strLabel;
    int m_nSizeRadio = 0; // 0 best fit, 1 custom
    int m_nTextSize = -1; // -1 best fit, else a label font index
    int m_nTextSizeCur = 0;
    int m_nTextSizeMax = 23;
    bool m_bNoText = false;

protected:
    void OnInitDialog() override;
    // The other pages may have changed the label (an icon's name) or the function.
    void showEvent(QShowEvent* event) override;

private:
    void ApplyLabel();
    void RefreshControls();
    void OnControlsChanged();
    void OnSizeRadio(int choice);
    void OnSliderMoved();
    void OnFunctionChanged();

    CLimitedTextEdit* m_edLabel;
    QCheckBox* m_chkNoText;
    QButtonGroup* m_radios;
    QRadioButton* m_rbBestFit;
    QRadioButton* m_rbCustom;
    QSlider* m_slSize;
    QComboBox* m_cbFunction;
    bool m_bFilling = false;
};
