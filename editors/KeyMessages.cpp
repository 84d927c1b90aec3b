/*
 * Turns Qt key events and recorded keystrokes into one form, KEY_MESSAGE, for the key capture
 * controls. TakeEveryKey is the entry for live events: it claims the key, converts it with
 * KeyMessageOf and hands the result to the control. RecordedKeyMessage does the same conversion
 * for recorded keys, with the caller keeping previousDown between calls.
 */
#include "editors/KeyMessages.h"

#include "platform/VirtualKeys.h"

#include <QKeyEvent>

namespace
{
constexpr UINT VK_F10 = 0x79;
constexpr DWORD kRecordedAltHeld = 1u << 29;
constexpr DWORD kRecordedReleased = 1u << 31;
} // namespace

bool KeyMessageOf(const QKeyEvent& event, KEY_MESSAGE& out)
{
    WIN_KEY key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!WinKeyOfKeyEvent(event.key(), modifiers & Qt::KeypadModifier, event.nativeScanCode(), key))
        return false;
    const bool release = event.type() == QEvent::KeyRelease;
    const bool ctrl = key.vk == VK_CONTROL ? !release : bool(modifiers & Qt::ControlModifier);
    // Alt's own press is made with Alt held; its release no longer is.
    const bool alt = key.vk == VK_MENU ? !release : bool(modifiers & Qt::AltModifier);
    // Alt is tested by its key as well, since alt is already false at its release. With Ctrl also
    // held the key stays a plain one, except F10.
    const bool system = ((alt || key.vk == VK_MENU) && !ctrl) || key.vk == VK_F10;
    // Pressing A (scan code 0x1E) with Alt held gives 0x201E, and releasing it 0xE01E.
    DWORD flags = key.scan & 0xFF;
    if (key.extended)
        flags |= 0x100;
    if (alt)
        flags |= kKeyFlagAltHeld;
    if (release)
        flags |= kKeyFlagWasDown | kKeyFlagReleased;
    else if (event.isAutoRepeat())
        flags |= kKeyFlagWasDown;
    out.vk = key.vk;
    out.flags = flags;
    if (system)
        out.message = release ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    else
        out.message = release ? WM_KEYUP : WM_KEYDOWN;
    return true;
}

KEY_MESSAGE RecordedKeyMessage(UINT vk, DWORD keyData, UINT& previousDown)
{
    const bool system = vk > VK_CONTROL && ((keyData & kRecordedAltHeld) || previousDown == VK_MENU);
    const bool release = keyData & kRecordedReleased;
    KEY_MESSAGE message;
    message.vk = vk;
    // The shift drops the repeat count and brings bit 29 to 0x2000 and bit 31 to 0x8000, the
    // places of the flag word.
    message.flags = keyData >> 16;
    if (system)
        message.message = release ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    else
        message.message = release ? WM_KEYUP : WM_KEYDOWN;
    previousDown = release ? 0 : vk;
    return message;
}

bool TakeEveryKey(QEvent* event, const std::function<void(const KEY_MESSAGE&)>& handle)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        event->accept();
        KEY_MESSAGE message;
        if (KeyMessageOf(*static_cast<QKeyEvent*>(event), message))
            handle(message);
        // A key without a virtual key is swallowed too, though handle does not run for it.
        return true;
    }
    default:
        return false;
    }
}
