#pragma once
// The text of a key trigger: the key's name with the held modifiers in front ("Ctrl-Alt-Shift-F5").
#include "platform/WinTypes.h"

#include <QString>

// Modifier bits of a key trigger code.
constexpr DWORD HOTKEY_ALT = 0x100;
constexpr DWORD HOTKEY_CTRL = 0x200;
constexpr DWORD HOTKEY_SHIFT = 0x400;

// code: bits 16..23 the scan code, bit 24 the extended-key flag, and the modifier bits. A key without a name
// reads "???????"; code 0 gives the empty text.
QString FormatHotkeyText(DWORD code);
