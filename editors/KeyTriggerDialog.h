#pragma once
// "Keyboard Trigger" (template 112): captures the key that clicks a user button. Every key the dialog gets
// (Tab, Return and Escape included) becomes the trigger, with Ctrl and Shift held as its modifiers; keys
// pressed with Alt are system keys and are not taken. The "DELETE" button clears the trigger. There is no
// Cancel button: closing the window cancels.
#include "editors/EditorDialog.h"
#include "editors/KeyMessages.h"

class QLabel;

class CIRKeyTriggerDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 112;
    static constexpr int IDC_KEY_TEXT = 1056;
    static constexpr int IDC_DELETE = 1051;

    explicit CIRKeyTriggerDialog(QWidget* pParent = nullptr);

    // Set by the opener: the current trigger and the button on the screen; m_dwKey is read back after OK.
    DWORD m_dwKey = 0; // virtual key in bits 0-7, Ctrl 0x200, Shift 0x400, the key's flags & 0x21FF in bits 16-31
    RECT m_rcButton{};
    QString m_strKeyText;
    DWORD m_nModifiers = 0; // Ctrl 0x200 and Shift 0x400 while held

protected:
    void OnOpen() override;
    bool event(QEvent* event) override;

private:
    void OnKeyMessage(const KEY_MESSAGE& message);
    void OnDelete();
    void ShowKey();

    QLabel* m_keyText;
};
