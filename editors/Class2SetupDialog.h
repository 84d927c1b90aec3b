#pragma once
// The Class 2 setup (template 165): the Class 2 code of one signal of a button. The code is a Firefly remote
// key, chosen by name or taken over by listening to the receiver while the user presses the key, or a raw
// code typed as hexadecimal bytes or as text. "Save" writes the code into the signal; Cancel writes nothing.
//
// The code as built and read here: byte 0 the total length, byte 1 the kind (0 key, 1 raw bytes, 2 raw text),
// byte 2 unit and state (written as 0), then the key number, the bytes or the characters. The length is one
// byte, so a raw entry is held to kMaxRawBytes data bytes.
#include "drivers/IRSignal.h"
#include "editors/EditorDialog.h"

#include <QString>

class CBase_IO;
class CMessageTarget;
class QComboBox;
class QLineEdit;
class QPushButton;

class CClass2SetupDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 165;
    static constexpr UINT kHelpTopic = 772;
    static constexpr int IDC_CLEAR = 1044;
    static constexpr int IDC_LISTEN = 1072;
    static constexpr int IDC_COPY = 1222;
    static constexpr int IDC_PASTE = 1223;
    static constexpr int IDC_SIGNAL = 1224;
    static constexpr int IDC_DESCRIPTION = 1225;
    static constexpr int IDC_CODE = 1226;
    static constexpr int kKeyCount = 50;
    static constexpr int kRawBinary = 48; // item data of the raw rows
    static constexpr int kRawText = 49;
    static constexpr int kHeaderBytes = 3;
    static constexpr int kMaxRawBytes = 255 - kHeaderBytes;

    explicit CClass2SetupDialog(QWidget* pParent = nullptr);
    ~CClass2SetupDialog() override;

    void accept() override;
    void done(int result) override;

    // Shows the code of the signal's part 2: selects its row and, for a raw code, puts it into the entry.
    void ShowCode(const CIRSignal& signal);
    // Empties the signal's three parts, names it with the description and stores the selected code.
    void WriteCode(CIRSignal& signal) const;
    // UM_SIGNAL_RECEIVED from a listened slot: a key press shows its code, a release is dropped. 1 when the
    // message is not from the listened slot.
    LRESULT OnSignalReceived(LPARAM lParam);

    // Set by the opener before the dialog runs.
    int m_nListenSlot = -1; // the panel's first working slot that can learn; -1 none
    RECT m_rcAt{};          // the button on the screen; the dialog is placed at it
    CIRSignal* m_pSignal = nullptr;
    QString m_strRole;

    QString m_strDescription;
    QString m_strCode;
    CMessageTarget* m_pPrevReceiveWnd = nullptr;

    static const char* const g_aszFireflyKeyNames[kKeyCount];

protected:
    void OnOpen() override;

private:
    void TakeValues();
    void ShowValues();
    int SelectedKey() const; // item data of the selected row, -1 none
    void SelectKey(int key);
    void EnableBySelection();
    void UpdateButtons();
    CBase_IO* ListenDriver() const;
    void StopListening();
    void OnListen();
    void OnCopy();
    void OnPaste();
    void OnClear();

    CMessageTarget* m_pTarget;
    QComboBox* m_list;
    QLineEdit* m_edCode;
    QLineEdit* m_edDescription;
    QPushButton* m_copy = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_listen = nullptr;
    CBase_IO* m_pListened = nullptr; // the driver reporting to this dialog while "Listen" is on
};

// Makes the device panels edit their Class 2 signals with the setup above.
void RegisterClass2SignalSetup();
