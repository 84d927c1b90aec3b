#include "platform/VirtualKeys.h"

#include <array>

namespace
{
struct KeyRow {
    int qt;
    UINT vk;
    UINT scan;
    bool extended;
};

// Letters in alphabetical order and the digit row from 1 to 0 by scan code.
constexpr std::array<UINT, 26> kLetterScans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr KeyRow kKeys[] = {
    {Qt::Key_Escape, 0x1B, 0x01, false},
    {Qt::Key_Tab, 0x09, 0x0F, false},
    {Qt::Key_Backtab, 0x09, 0x0F, false},
    {Qt::Key_Backspace, 0x08, 0x0E, false},
    {Qt::Key_Return, 0x0D, 0x1C, false},
    {Qt::Key_Enter, 0x0D, 0x1C, true},
    {Qt::Key_Space, 0x20, 0x39, false},
    {Qt::Key_Shift, 0x10, 0x2A, false},
    {Qt::Key_Control, 0x11, 0x1D, false},
    {Qt::Key_Alt, 0x12, 0x38, false},
    {Qt::Key_Pause, 0x13, 0x45, false},
    {Qt::Key_CapsLock, 0x14, 0x3A, false},
    {Qt::Key_PageUp, 0x21, 0x49, true},
    {Qt::Key_PageDown, 0x22, 0x51, true},
    {Qt::Key_End, 0x23, 0x4F, true},
    {Qt::Key_Home, 0x24, 0x47, true},
    {Qt::Key_Left, 0x25, 0x4B, true},
    {Qt::Key_Up, 0x26, 0x48, true},
    {Qt::Key_Right, 0x27, 0x4D, true},
    {Qt::Key_Down, 0x28, 0x50, true},
    {Qt::Key_Print, 0x2C, 0x37, true},
    {Qt::Key_Insert, 0x2D, 0x52, true},
    {Qt::Key_Delete, 0x2E, 0x53, true},
    {Qt::Key_Menu, 0x5D, 0x5D, true},
    {Qt::Key_NumLock, 0x90, 0x45, true},
    {Qt::Key_ScrollLock, 0x91, 0x46, false},
    {Qt::Key_VolumeMute, 0xAD, 0x20, true},
    {Qt::Key_VolumeDown, 0xAE, 0x2E, true},
    {Qt::Key_VolumeUp, 0xAF, 0x30, true},
    {Qt::Key_MediaNext, 0xB0, 0x19, true},
    {Qt::Key_MediaPrevious, 0xB1, 0x10, true},
    {Qt::Key_MediaStop, 0xB2, 0x24, true},
    {Qt::Key_MediaTogglePlayPause, 0xB3, 0x22, true},
    {Qt::Key_MediaPlay, 0xB3, 0x22, true},
    // The punctuation keys of the US layout, each also by its shifted character.
    {Qt::Key_Semicolon, 0xBA, 0x27, false},
    {Qt::Key_Colon, 0xBA, 0x27, false},
    {Qt::Key_Equal, 0xBB, 0x0D, false},
    {Qt::Key_Plus, 0xBB, 0x0D, false},
    {Qt::Key_Comma, 0xBC, 0x33, false},
    {Qt::Key_Less, 0xBC, 0x33, false},
    {Qt::Key_Minus, 0xBD, 0x0C, false},
    {Qt::Key_Underscore, 0xBD, 0x0C, false},
    {Qt::Key_Period, 0xBE, 0x34, false},
    {Qt::Key_Greater, 0xBE, 0x34, false},
    {Qt::Key_Slash, 0xBF, 0x35, false},
    {Qt::Key_Question, 0xBF, 0x35, false},
    {Qt::Key_QuoteLeft, 0xC0, 0x29, false},
    {Qt::Key_AsciiTilde, 0xC0, 0x29, false},
    {Qt::Key_BracketLeft, 0xDB, 0x1A, false},
    {Qt::Key_BraceLeft, 0xDB, 0x1A, false},
    {Qt::Key_Backslash, 0xDC, 0x2B, false},
    {Qt::Key_Bar, 0xDC, 0x2B, false},
    {Qt::Key_BracketRight, 0xDD, 0x1B, false},
    {Qt::Key_BraceRight, 0xDD, 0x1B, false},
    {Qt::Key_Apostrophe, 0xDE, 0x28, false},
    {Qt::Key_QuoteDbl, 0xDE, 0x28, false},
};

// Shift with the digit row gives these characters, from 1 to 0.
constexpr int kShiftedDigits[] = {Qt::Key_Exclam,    Qt::Key_At,          Qt::Key_NumberSign, Qt::Key_Dollar,
                                  Qt::Key_Percent,   Qt::Key_AsciiCircum, Qt::Key_Ampersand,  Qt::Key_Asterisk,
                                  Qt::Key_ParenLeft, Qt::Key_ParenRight};

// Number-pad keys with Num Lock on: the digits 0..9, then * + - . /.
constexpr UINT kPadDigitScans[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr KeyRow kPadKeys[] = {
    {Qt::Key_Asterisk, 0x6A, 0x37, false}, {Qt::Key_Plus, 0x6B, 0x4E, false}, {Qt::Key_Minus, 0x6D, 0x4A, false},
    {Qt::Key_Period, 0x6E, 0x53, false},   {Qt::Key_Slash, 0x6F, 0x35, true}, {Qt::Key_Enter, 0x0D, 0x1C, true},
};

// The digit row: 1..9 have scan codes 2..10, 0 has 11.
UINT DigitRowScan(int digit)
{
    return digit == 0 ? 0x0B : UINT(digit + 1);
}
} // namespace

bool WinKeyFromQt(int qtKey, bool keypad, WIN_KEY& out)
{
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
            out = {UINT(0x60 + qtKey - Qt::Key_0), kPadDigitScans[qtKey - Qt::Key_0], false};
            return true;
        }
        for (const KeyRow& row : kPadKeys) {
            if (row.qt == qtKey) {
                out = {row.vk, row.scan, row.extended};
                return true;
            }
        }
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        out = {UINT(qtKey), kLetterScans[qtKey - Qt::Key_A], false};
        return true;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        out = {UINT(qtKey), DigitRowScan(qtKey - Qt::Key_0), false};
        return true;
    }
    for (int i = 0; i < 10; ++i) {
        if (kShiftedDigits[i] == qtKey) {
            const int digit = (i + 1) % 10;
            out = {UINT('0' + digit), DigitRowScan(digit), false};
            return true;
        }
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        const int n = qtKey - Qt::Key_F1;
        out = {UINT(0x70 + n), n < 10 ? UINT(0x3B + n) : UINT(0x57 + n - 10), false};
        return true;
    }
    for (const KeyRow& row : kKeys) {
        if (row.qt == qtKey) {
            out = {row.vk, row.scan, row.extended};
            return true;
        }
    }
    return false;
}

namespace
{
// Kernel key numbers above the set-1 range and the 0xE0 keys, with the scan code Windows reports for each.
struct NativeRow {
    quint32 key;
    UINT scan;
    bool extended;
};
constexpr NativeRow kNativeKeys[] = {
    {86, 0x56, false}, {87, 0x57, false}, {88, 0x58, false}, {96, 0x1C, true},   {97, 0x1D, true},  {98, 0x35, true},
    {99, 0x37, true},  {100, 0x38, true}, {102, 0x47, true}, {103, 0x48, true},  {104, 0x49, true}, {105, 0x4B, true},
    {106, 0x4D, true}, {107, 0x4F, true}, {108, 0x50, true}, {109, 0x51, true},  {110, 0x52, true}, {111, 0x53, true},
    {113, 0x20, true}, {114, 0x2E, true}, {115, 0x30, true}, {119, 0x45, false}, {125, 0x5B, true}, {126, 0x5C, true},
    {127, 0x5D, true}, {163, 0x19, true}, {164, 0x22, true}, {165, 0x10, true},  {166, 0x24, true},
};
constexpr quint32 kXKeycodeOffset = 8;
constexpr quint32 kLastSet1Key = 83; // keypad '.'
constexpr quint32 kNumLockKey = 69;  // Windows reports Num Lock with the extended flag
} // namespace

bool WinScanOfXKeycode(quint32 xKeycode, UINT& scan, bool& extended)
{
    if (xKeycode <= kXKeycodeOffset)
        return false;
    const quint32 key = xKeycode - kXKeycodeOffset;
    if (key <= kLastSet1Key) {
        scan = UINT(key);
        extended = key == kNumLockKey;
        return true;
    }
    for (const NativeRow& row : kNativeKeys) {
        if (row.key == key) {
            scan = row.scan;
            extended = row.extended;
            return true;
        }
    }
    return false;
}

bool WinKeyOfKeyEvent(int qtKey, bool keypad, quint32 nativeScanCode, WIN_KEY& out)
{
    WIN_KEY key;
    if (!WinKeyFromQt(qtKey, keypad, key))
        return false;
    UINT scan = 0;
    bool extended = false;
    if (nativeScanCode && WinScanOfXKeycode(nativeScanCode, scan, extended)) {
        key.scan = scan;
        key.extended = extended;
    }
    out = key;
    return true;
}
