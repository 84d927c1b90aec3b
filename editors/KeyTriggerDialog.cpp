/*
 * Captures one keystroke as a trigger word and shows it as text. The dialog window itself holds
 * the focus, so event sees each key before the usual dialog handling and passes it on as a key
 * message to OnKeyMessage. That method tracks Ctrl and Shift in m_nModifiers and builds m_dwKey,
 * from which ShowKey makes the text. The opener sets m_dwKey and m_rcButton before the dialog is
 * shown.
 */
#include "editors/KeyTriggerDialog.h"

#include "app/HotkeyText.h"
#include "editors/KeyMessages.h"
#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CIRKeyTriggerDialog::CIRKeyTriggerDialog(QWidget* pParent) : CEditorDialog(IDD, pParent), m_keyText(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Keyboard Trigger"));
    setFocusPolicy(Qt::StrongFocus);
    m_keyText->setObjectName(QString::number(IDC_KEY_TEXT));
    m_keyText->setAlignment(Qt::AlignCenter);
    m_keyText->setFrameShape(QFrame::Panel);
    m_keyText->setFrameShadow(QFrame::Sunken);
    m_keyText->setMinimumHeight(24);
    auto* clear = new QPushButton(QStringLiteral("DELETE"), this);
    clear->setObjectName(QString::number(IDC_DELETE));
    connect(clear, &QPushButton::clicked, this, &CIRKeyTriggerDialog::OnDelete);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    connect(ok, &QPushButton::clicked, this, &CIRKeyTriggerDialog::accept);
    // The dialog window keeps the focus, so every key reaches its own handlers.
    for (QPushButton* button : {clear, ok}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    auto* prompt =
        new QLabel(QStringLiteral("Press the key to use as the trigger. Press DELETE to clear the trigger."), this);
    prompt->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addStretch();
    row->addWidget(ok);
    auto* column = new QVBoxLayout(this);
    column->addWidget(prompt);
    column->addWidget(m_keyText);
    column->addLayout(row);
}

void CIRKeyTriggerDialog::OnOpen()
{
    ShowKey();
    PlaceAt(m_rcButton);
    setFocus(Qt::OtherFocusReason);
}

void CIRKeyTriggerDialog::ShowKey()
{
    m_strKeyText = FormatHotkeyText(m_dwKey);
    m_keyText->setText(m_strKeyText);
}

// A word of 0 stands for no trigger. m_nModifiers is left alone, so a Ctrl or Shift still held
// counts for the next key.
void CIRKeyTriggerDialog::OnDelete()
{
    m_dwKey = 0;
    m_strKeyText.clear();
    m_keyText->clear();
    setFocus(Qt::OtherFocusReason);
}

// Keys are taken here because Tab, Return and Escape would otherwise move the focus or act on the
// dialog. F1 too becomes a trigger instead of opening the help.
bool CIRKeyTriggerDialog::event(QEvent* event)
{
    return TakeEveryKey(event, [this](const KEY_MESSAGE& message) { OnKeyMessage(message); }) ||
           CEditorDialog::event(event);
}

// Only plain key messages: keys pressed with Alt come as system keys and are not taken.
void CIRKeyTriggerDialog::OnKeyMessage(const KEY_MESSAGE& message)
{
    DWORD bit = 0;
    if (message.vk == VK_CONTROL)
        bit = HOTKEY_CTRL;
    else if (message.vk == VK_SHIFT)
        bit = HOTKEY_SHIFT;
    if (message.message == WM_KEYUP) {
        // For a key other than Ctrl or Shift, bit is 0 and this changes nothing.
        m_nModifiers &= ~bit;
    } else if (message.message == WM_KEYDOWN) {
        if (bit) {
            m_nModifiers |= bit;
        } else {
            // Ctrl+A with scan code 0x1E gives 0x001E0000 + 0x200 + 0x41 = 0x001E0241. The mask
            // drops the was-down flag, so a repeating key yields the same word. Ctrl or Shift
            // alone does not get here and leaves the trigger as it was.
            m_dwKey = ((message.flags & kKeyFlagsKept) << 16) + m_nModifiers + message.vk;
            ShowKey();
        }
    }
}
