#pragma once
// Windows virtual keys and keyboard scan codes, as the configuration file stores them, against X keysyms.
// Plain C++ without Qt: the key-recording library builds this file in as well.
#include <cstdint>

namespace WinKey
{
constexpr unsigned kShift = 0x10;
constexpr unsigned kControl = 0x11;
constexpr unsigned kMenu = 0x12; // Alt
// A scan code with this bit came with the 0xE0 prefix (the key message's extended-key flag).
constexpr unsigned kExtended = 0x100;
} // namespace WinKey

// The keysym a virtual key types, unshifted (US layout for the punctuation keys); 0 when none is known.
unsigned long KeysymOfVirtualKey(unsigned virtualKey);
// The keysym of the key at a scan code (with WinKey::kExtended for 0xE0 keys); 0 when none is known.
unsigned long KeysymOfScanCode(unsigned scanCode);
// The virtual key and scan code (with WinKey::kExtended) that Windows reports for a key whose unshifted
// keysym this is; both 0 when none is known. Left and right modifiers give the one virtual key of the pair.
struct WinKeyCode {
    unsigned virtualKey = 0;
    unsigned scanCode = 0;
};
WinKeyCode WinKeyOfKeysym(unsigned long keysym);
