#pragma once
// Qt keys as the Windows virtual keys and keyboard scan codes (set 1) that files keep: key triggers are
// stored as the Windows program recorded them, so a key pressed here must give the same numbers. Keys
// that a layout reaches with Shift (! @ # ...) give the key they are on (US layout), as Windows does.
#include "platform/WinTypes.h"

#include <Qt>

struct WIN_KEY {
    UINT vk = 0;           // virtual key
    UINT scan = 0;         // scan code, set 1
    bool extended = false; // the E0 prefix: arrows, the navigation block, media keys, keypad Enter and /
};

// False (out untouched) for a key without a Windows virtual key. keypad: the key came from the number pad.
bool WinKeyFromQt(int qtKey, bool keypad, WIN_KEY& out);

// The set-1 scan code of the key at an X keycode (the native scan code of Qt's key events on Linux: the
// kernel's key number + 8, which for the main block is the set-1 code itself); false for an unknown key.
bool WinScanOfXKeycode(quint32 xKeycode, UINT& scan, bool& extended);

// A key event as Windows reports it: the virtual key from the Qt key (the layout's meaning), the scan code
// and its extended flag from the native scan code when the event has one that is known (the key's place),
// else from the Qt key.
bool WinKeyOfKeyEvent(int qtKey, bool keypad, quint32 nativeScanCode, WIN_KEY& out);
