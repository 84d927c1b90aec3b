#pragma once
// The IR signal setup (template 111): the IR part of one signal of a button, edited on a working copy. The
// user learns it from a remote ("Train", appended to what is there), types a UEI code ("Set Code", only for
// the command signal and with an interface that takes codes), views and trims it in the scope, clears it,
// copies it to or pastes it from the program's signal clipboard, and describes it. "Save" writes the IR part
// and the description back into the target; Cancel leaves the target as it was.
#include "drivers/IRSignal.h"
#include "editors/EditorDialog.h"

#include <QString>

class CQuilvaneButton;
class QLabel;
class QLineEdit;
class QPushButton;

class CIRSignalSetupDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 111;
    static constexpr int IDC_INFO = 1066;
    static constexpr int IDC_DESCRIPTION = 1067;
    static constexpr int IDC_TRAIN = 1069;
    static constexpr int IDC_SET_CODE = 1070;
    static constexpr int IDC_CLEAR = 1171;
    static constexpr int IDC_COPY = 1172;
    static constexpr int IDC_PASTE = 1173;
    static constexpr int IDC_SCOPE = 1174;
    static constexpr int kDescriptionMaxChars = 30;
    static constexpr int kShortSignalMarks = 5;        // fewer learned marks than this are asked about
    static constexpr int kCarrierWithoutLearner = 206; // the scope's carrier without a learning interface
    static constexpr int kGuidanceSignalSetup = 6;

    explicit CIRSignalSetupDialog(QWidget* pParent = nullptr);

    // Save: the description is checked first; a refused one keeps the dialog open.
    void accept() override;
    void done(int result) override;

    // Set by the opener before the dialog runs.
    int m_nUeiSlot = -1; // the panel's first slot whose interface takes UEI codes; -1 none
    int m_nBand = 0;     // the panel's IR band
    QString m_strRole;   // the signal's role, as "Command"
    RECT m_rcAt{};       // the button on the screen; the dialog is placed at it
    CIRSignal* m_pTarget = nullptr;
    int m_nTrainSlot = -1; // the panel's first working slot whose interface can learn; -1 none
    CQuilvaneButton* m_pButton = nullptr;

    CIRSignal m_work; // the working copy
    QString m_strInfo;
    QString m_strDescription;
    int m_nPart = 0;

protected:
    void OnOpen() override;

private:
    bool TakeValues();
    void Refresh();
    void OnTrain();
    void OnSetCode();
    void OnScope();
    void OnClear();
    void OnCopy();
    void OnPaste();

    QLabel* m_info;
    QLineEdit* m_edDescription;
    QPushButton* m_train = nullptr;
    QPushButton* m_setCode = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_paste = nullptr;
    bool m_bGuidanceOpen = false;
};

// Makes the device panels edit their IR signals with the setup above.
void RegisterIrSignalSetup();
