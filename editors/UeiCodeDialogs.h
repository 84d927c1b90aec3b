#pragma once
// The UEI code dialogs, for interfaces that send UEI device codes themselves: "Set IR Code" (template 146)
// gives one button's signal a device type, device code, key and repeat count; "Quick IR Code Setup" (template
// 164) sets a device panel's type, code and repeat and builds every button's command signal from them. Both
// list the type-code table's UEI rows sorted by label, refuse a device code outside 0 to 4095 (and a key
// outside 0 to 255) with the standard message, and send a test signal with TEST.
#include "drivers/IRSignal.h"
#include "editors/EditorDialog.h"

#include <QList>
#include <QString>
#include <utility>

class CIRDevice;
class CQuilvaneButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What both dialogs share: the type list, the code edit, the repeat list, TEST and the prompt.
class CUeiDialogBase : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr int IDC_CODE = 1177;
    static constexpr int IDC_KEY_CODE = 1178;
    static constexpr int IDC_TYPE = 1180;
    static constexpr int IDC_KEY_NAME = 1181;
    static constexpr int IDC_PROMPT = 1182;
    static constexpr int IDC_TEST = 1183;
    static constexpr int IDC_REPEAT = 1207;
    static constexpr int kMaxCode = 4095;
    static constexpr int kMaxKey = 255;
    static constexpr int kRepeatChoices = 10;

    // Takes the controls into the members and stores the code in the dialog's signal; shared by TEST and OK.
    virtual BOOL ValidateCode() = 0;

    CIRDevice* m_pDevice = nullptr;
    QString m_strPrompt;
    int m_nType = 0;
    int m_nCode = 0;
    int m_nRepeat = 0;

protected:
    CUeiDialogBase(UINT templateId, QWidget* pParent);

    // The type list and the prompt filled; the device's type and code preselected when it has them.
    void FillTypes(bool bWithDevice);
    // The labelled controls in a row, the prompt and TEST below them, the OK and Cancel row at the bottom.
    void LayOut(const QList<std::pair<const char*, QWidget*>>& columns);
    // What TEST sends once ValidateCode has stored the code in it.
    virtual CIRSignal* TestSignal() = 0;
    // The code edit and the repeat list into the members; false (with the message) for a refused code.
    bool TakeCodeAndRepeat();
    void ShowCodeAndRepeat();
    void OnTypeChanged();
    // The test signal to the device's interfaces; none of them taking UEI codes is reported.
    void SendTest(CIRSignal* signal);
    static int Code(const QComboBox* list);
    // The first item whose code is that; none: no selection.
    static void SelectCode(QComboBox* list, int code);
    static QComboBox* SortedList(QWidget* parent, int id, BYTE flags, BYTE without, UINT tipId);

    QComboBox* m_types;
    QLineEdit* m_edCode;
    QComboBox* m_repeat;
    QLabel* m_prompt;
    QPushButton* m_test;
};

class CSetUEICodeDialog : public CUeiDialogBase
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 146;

    explicit CSetUEICodeDialog(QWidget* pParent = nullptr);

    BOOL ValidateCode() override;
    void accept() override;

    // Set by the opener before the dialog runs.
    CIRSignal* m_pSignal = nullptr; // not owned
    CQuilvaneButton* m_pButton = nullptr;
    RECT m_rcAt{};
    int m_nKey = 0;

protected:
    void OnOpen() override;
    CIRSignal* TestSignal() override { return m_pSignal; }

private:
    void OnKeyChanged();
    void SelectKey(int key);

    QComboBox* m_keys;
    QLineEdit* m_edKey;
};

class CSetUEIQuickDialog : public CUeiDialogBase
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 164;

    explicit CSetUEIQuickDialog(QWidget* pParent = nullptr);

    BOOL ValidateCode() override;
    // "SET ALL".
    void accept() override;

    CIRSignal m_signal; // the test signal

protected:
    void OnOpen() override;
    CIRSignal* TestSignal() override { return &m_signal; }
};

// Lets the main window's "Set Device Code..." open the quick setup on its current device.
void RegisterQuickUeiSetup();
