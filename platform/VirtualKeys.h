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
