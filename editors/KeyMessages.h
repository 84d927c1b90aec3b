#pragma once
// Qt key events as the key messages Windows gives a window, which the key capture controls are written
// against: a key pressed or released while Alt is held without Ctrl (Alt itself, and F10) is a system key,
// and each message carries the key's flag word (the high half of its lParam: bits 0-7 scan code, 0x100
// extended, 0x2000 Alt held, 0x4000 was down, 0x8000 released).
#include "platform/WinTypes.h"

#include <functional>

class QEvent;
class QKeyEvent;

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;

constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12; // Alt

// The flag bits a keystroke word keeps (scan code, extended, Alt held).
constexpr DWORD kKeyFlagsKept = 0x21FF;
constexpr DWORD kKeyFlagAltHeld = 0x2000;
constexpr DWORD kKeyFlagWasDown = 0x4000;
constexpr DWORD kKeyFlagReleased = 0x8000;

struct KEY_MESSAGE {
    UINT message = 0; // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
    UINT vk = 0;      // virtual key
    DWORD flags = 0;  // the flag word
};

// False for a key without a Windows virtual key (it is then not seen by the capture controls).
bool KeyMessageOf(const QKeyEvent& event, KEY_MESSAGE& out);

// The key message of a key that the key-recording library reported (virtual key, key data as an lParam):
// replayed into a capture control as a system key when the key is above Ctrl and Alt is held (bit 29) or
// the previous recorded key-down was Alt; the up form when bit 31 is set. previousDown is the virtual key of
// the previous key-down, 0 after a key-up; it is updated.
KEY_MESSAGE RecordedKeyMessage(UINT vk, DWORD keyData, UINT& previousDown);

// Every key for a capture control: no shortcut takes a key first, and presses and releases (Tab, Return and
// Escape included) go to handle as key messages instead of moving the focus or ending the dialog. False for
// any other event, which the control handles as usual.
bool TakeEveryKey(QEvent* event, const std::function<void(const KEY_MESSAGE&)>& handle);
