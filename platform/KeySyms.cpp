/*
 * Translates between Windows virtual keys, set 1 scan codes and X keysyms by searching one list of
 * rows. The list joins a fixed table with generated rows for letters, digits and function keys; it
 * is built at the first lookup and not changed afterwards. Each lookup walks it from the top and
 * takes the first row that matches and holds in the wanted direction, so both the order of rows
 * and their Way decide the answer when several share a value.
 */
#include "platform/KeySyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <vector>

namespace
{

// Which way a row holds: both ways, only from the virtual key to X, only from X to the virtual key.
enum Way { Both, ToX, FromX };

struct Row {
    unsigned vk;
    unsigned long keysym;
    unsigned scan; // set 1, WinKey::kExtended for 0xE0 keys; 0 unknown
    Way way;
};

constexpr unsigned E = WinKey::kExtended;

// Keys that share a value are told apart by Way. 0x10 gives XK_Shift_L because the XK_Shift_R row
// is FromX, and XK_Shift_L gives 0x10 because the 0xA0 row is ToX. Among rows open in the same
// direction the upper one wins: scan code 0x4C gives XK_KP_Begin, not XK_KP_5.
constexpr Row kKeys[] = {
    {0x08, XK_BackSpace, 0x0E, Both},
    {0x09, XK_Tab, 0x0F, Both},
    {0x09, XK_ISO_Left_Tab, 0x0F, FromX},
    {0x0C, XK_KP_Begin, 0x4C, Both},
    {0x0D, XK_Return, 0x1C, Both},
    {0x0D, XK_KP_Enter, E | 0x1C, FromX},
    {0x10, XK_Shift_L, 0x2A, Both},
    {0x10, XK_Shift_R, 0x36, FromX},
    {0x11, XK_Control_L, 0x1D, Both},
    {0x11, XK_Control_R, E | 0x1D, FromX},
    {0x12, XK_Alt_L, 0x38, Both},
    {0x12, XK_Alt_R, E | 0x38, FromX},
    {0x12, XK_Meta_L, 0x38, FromX},
    {0x12, XK_ISO_Level3_Shift, E | 0x38, FromX},
    {0x13, XK_Pause, 0x45, Both},
    {0x14, XK_Caps_Lock, 0x3A, Both},
    {0x1B, XK_Escape, 0x01, Both},
    {0x20, XK_space, 0x39, Both},
    {0x21, XK_Prior, E | 0x49, Both},
    {0x22, XK_Next, E | 0x51, Both},
    {0x23, XK_End, E | 0x4F, Both},
    {0x24, XK_Home, E | 0x47, Both},
    {0x25, XK_Left, E | 0x4B, Both},
    {0x26, XK_Up, E | 0x48, Both},
    {0x27, XK_Right, E | 0x4D, Both},
    {0x28, XK_Down, E | 0x50, Both},
    {0x2C, XK_Print, E | 0x37, Both},
    {0x2D, XK_Insert, E | 0x52, Both},
    {0x2E, XK_Delete, E | 0x53, Both},
    // The keypad's cursor keys (Num Lock off) report the cursor keys without the extended flag.
    {0x21, XK_KP_Prior, 0x49, FromX},
    {0x22, XK_KP_Next, 0x51, FromX},
    {0x23, XK_KP_End, 0x4F, FromX},
    {0x24, XK_KP_Home, 0x47, FromX},
    {0x25, XK_KP_Left, 0x4B, FromX},
    {0x26, XK_KP_Up, 0x48, FromX},
    {0x27, XK_KP_Right, 0x4D, FromX},
    {0x28, XK_KP_Down, 0x50, FromX},
    {0x2D, XK_KP_Insert, 0x52, FromX},
    {0x2E, XK_KP_Delete, 0x53, FromX},
    {0x5B, XK_Super_L, E | 0x5B, Both},
    {0x5C, XK_Super_R, E | 0x5C, Both},
    {0x5D, XK_Menu, E | 0x5D, Both},
    {0x5F, XF86XK_Sleep, E | 0x5F, Both},
    {0x60, XK_KP_0, 0x52, Both},
    {0x61, XK_KP_1, 0x4F, Both},
    {0x62, XK_KP_2, 0x50, Both},
    {0x63, XK_KP_3, 0x51, Both},
    {0x64, XK_KP_4, 0x4B, Both},
    {0x65, XK_KP_5, 0x4C, Both},
    {0x66, XK_KP_6, 0x4D, Both},
    {0x67, XK_KP_7, 0x47, Both},
    {0x68, XK_KP_8, 0x48, Both},
    {0x69, XK_KP_9, 0x49, Both},
    {0x6A, XK_KP_Multiply, 0x37, Both},
    {0x6B, XK_KP_Add, 0x4E, Both},
    {0x6C, XK_KP_Separator, 0, Both},
    {0x6D, XK_KP_Subtract, 0x4A, Both},
    {0x6E, XK_KP_Decimal, 0x53, Both},
    {0x6F, XK_KP_Divide, E | 0x35, Both},
    {0x90, XK_Num_Lock, E | 0x45, Both},
    {0x91, XK_Scroll_Lock, 0x46, Both},
    {0xA0, XK_Shift_L, 0x2A, ToX},
    {0xA1, XK_Shift_R, 0x36, ToX},
    {0xA2, XK_Control_L, 0x1D, ToX},
    {0xA3, XK_Control_R, E | 0x1D, ToX},
    {0xA4, XK_Alt_L, 0x38, ToX},
    {0xA5, XK_Alt_R, E | 0x38, ToX},
    {0xA6, XF86XK_Back, E | 0x6A, Both},
    {0xA7, XF86XK_Forward, E | 0x69, Both},
    {0xA8, XF86XK_Reload, E | 0x67, Both},
    {0xA9, XF86XK_Stop, E | 0x68, Both},
    {0xAA, XF86XK_Search, E | 0x65, Both},
    {0xAB, XF86XK_Favorites, E | 0x66, Both},
    {0xAC, XF86XK_HomePage, E | 0x32, Both},
    {0xAD, XF86XK_AudioMute, E | 0x20, Both},
    {0xAE, XF86XK_AudioLowerVolume, E | 0x2E, Both},
    {0xAF, XF86XK_AudioRaiseVolume, E | 0x30, Both},
    {0xB0, XF86XK_AudioNext, E | 0x19, Both},
    {0xB1, XF86XK_AudioPrev, E | 0x10, Both},
    {0xB2, XF86XK_AudioStop, E | 0x24, Both},
    {0xB3, XF86XK_AudioPlay, E | 0x22, Both},
    {0xB4, XF86XK_Mail, E | 0x6C, Both},
    {0xB5, XF86XK_AudioMedia, E | 0x6D, Both},
    {0xBA, XK_semicolon, 0x27, Both},
    {0xBB, XK_equal, 0x0D, Both},
    {0xBC, XK_comma, 0x33, Both},
    {0xBD, XK_minus, 0x0C, Both},
    {0xBE, XK_period, 0x34, Both},
    {0xBF, XK_slash, 0x35, Both},
    {0xC0, XK_grave, 0x29, Both},
    {0xDB, XK_bracketleft, 0x1A, Both},
    {0xDC, XK_backslash, 0x2B, Both},
    {0xDD, XK_bracketright, 0x1B, Both},
    {0xDE, XK_apostrophe, 0x28, Both},
    {0xE2, XK_less, 0x56, Both},
};

// Letters, digits and function keys follow rules; the rest is the table above.
std::vector<Row> BuildRows()
{
    std::vector<Row> rows(std::begin(kKeys), std::end(kKeys));
    const char* const letterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Scan code of the leftmost letter in each row; the others count up from it, so S, second in
    // its row, is 0x1E + 1 = 0x1F.
    const unsigned letterScans[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (unsigned i = 0; letterRows[r][i]; ++i) {
            const unsigned vk = unsigned(letterRows[r][i]);
            // Lower case holds both ways, so a letter's virtual key gives the unshifted keysym;
            // upper case is only recognised coming from X.
            rows.push_back({vk, XK_a + (vk - 'A'), letterScans[r] + i, Both});
            rows.push_back({vk, XK_A + (vk - 'A'), letterScans[r] + i, FromX});
        }
    }
    // The digit 0 sits after 9 on the keyboard: 1 to 9 have scan codes 0x02 to 0x0A, and 0 has
    // 0x0B.
    for (unsigned d = 0; d < 10; ++d)
        rows.push_back({'0' + d, XK_0 + d, d == 0 ? 0x0B : 0x01 + d, Both});
    for (unsigned f = 0; f < 24; ++f) {
        // F1 to F10 run from 0x3B to 0x44, F11 and F12 are 0x57 and 0x58, and later ones stay 0
        // (unknown).
        const unsigned scan = f < 10 ? 0x3B + f : f < 12 ? 0x57 + (f - 10) : 0;
        rows.push_back({0x70 + f, XK_F1 + f, scan, Both});
    }
    return rows;
}

const std::vector<Row>& Rows()
{
    // Initialising a local static is thread-safe, so first lookups from several threads build the
    // list once.
    static const std::vector<Row> rows = BuildRows();
    return rows;
}

} // namespace

// The left and right modifier keys have rows of their own here: 0xA1 gives XK_Shift_R, while the
// general 0x10 gives the left one. Returns 0 for a key without a row.
unsigned long KeysymOfVirtualKey(unsigned virtualKey)
{
    for (const Row& row : Rows())
        if (row.vk == virtualKey && row.way != FromX)
            return row.keysym;
    return 0;
}

unsigned long KeysymOfScanCode(unsigned scanCode)
{
    // Rows with an unknown scan code hold 0, so without this check code 0 would match the first of
    // them, XK_KP_Separator.
    if ((scanCode & 0xFF) == 0)
        return 0;
    // The extended flag takes part in the comparison: 0x4B is XK_KP_4, but with the flag it is
    // XK_Left.
    for (const Row& row : Rows())
        if (row.scan == scanCode && row.way != FromX)
            return row.keysym;
    return 0;
}

// Modifiers come back as the general virtual key, with the side visible only in the scan code:
// XK_Control_R gives 0x11 with extended 0x1D. The scan code can be 0 though the key is known, as
// for XK_F13, which gives 0x7C.
WinKeyCode WinKeyOfKeysym(unsigned long keysym)
{
    for (const Row& row : Rows())
        if (row.keysym == keysym && row.way != ToX)
            return {row.vk, row.scan};
    return {};
}
