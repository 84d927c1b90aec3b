/*
 * Turns a packed key trigger code into readable text. FormatHotkeyText unpacks the scan code,
 * KeyName finds the key's name, and the modifiers are then put in front. KeyName goes from the
 * special cases to the general: keypad scan codes, the table of own names, keypad digits, the
 * Latin-1 character, and last Xlib's name for the keysym.
 */
#include "app/HotkeyText.h"

#include "platform/KeySyms.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// Names as key-trigger texts have always shown them, where the keysym's own name is a poor read.
struct KEY_NAME {
    unsigned long keysym;
    const char* name;
};
constexpr KEY_NAME kKeyNames[] = {
    {XK_Return, "Enter"},        {XK_Escape, "Esc"},           {XK_BackSpace, "Backspace"},
    {XK_space, "Space"},         {XK_Prior, "Page Up"},        {XK_Next, "Page Down"},
    {XK_Control_L, "Ctrl"},      {XK_Control_R, "Right Ctrl"}, {XK_Alt_L, "Alt"},
    {XK_Alt_R, "Right Alt"},     {XK_Shift_L, "Shift"},        {XK_Shift_R, "Right Shift"},
    {XK_Caps_Lock, "Caps Lock"}, {XK_Num_Lock, "Num Lock"},    {XK_Scroll_Lock, "Scroll Lock"},
    {XK_KP_Enter, "Num Enter"},  {XK_KP_Multiply, "Num *"},    {XK_KP_Add, "Num +"},
    {XK_KP_Subtract, "Num -"},   {XK_KP_Divide, "Num /"},      {XK_KP_Decimal, "Num Del"},
    {XK_Print, "Prnt Scrn"},     {XK_Super_L, "Left Windows"}, {XK_Super_R, "Right Windows"},
    {XK_Menu, "Application"},
};

// Keypad keys that share their keysym's code with a main key: the key player types the main key for them.
struct SCAN_NAME {
    unsigned scanCode;
    const char* name;
};
constexpr SCAN_NAME kKeypadNames[] = {{WinKey::kExtended | 0x1C, "Num Enter"}, {WinKey::kExtended | 0x35, "Num /"}};

QString KeyName(unsigned scanCode)
{
    // Checked before the keysym, which would name these two after the main key.
    for (const SCAN_NAME& key : kKeypadNames)
        if (key.scanCode == scanCode)
            return QString::fromLatin1(key.name);
    const unsigned long keysym = KeysymOfScanCode(scanCode);
    if (keysym == 0)
        return {};
    for (const KEY_NAME& key : kKeyNames)
        if (key.keysym == keysym)
            return QString::fromLatin1(key.name);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return QStringLiteral("Num %1").arg(keysym - XK_KP_0);
    // Printable Latin-1 keys by the character they carry, capitalised.
    if (keysym > XK_space && keysym <= 0xFF)
        return QString(QChar(char16_t(keysym))).toUpper();
    // Xlib gives null for a keysym it does not know, which becomes an empty name here.
    const char* name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name).left(60) : QString();
}
} // namespace

QString FormatHotkeyText(DWORD code)
{
    // Code 0x011C0300 gives scan code 0x1C with the extended flag, "Num Enter"; its bits 0x100 and
    // 0x200 make that "Ctrl-Alt-Num Enter".
    const unsigned scanCode = ((code >> 16) & 0xFF) | ((code & (1u << 24)) ? WinKey::kExtended : 0);
    QString text = KeyName(scanCode);
    if (text.isEmpty())
        text = code == 0 ? QString() : QStringLiteral("???????");
    // Each modifier goes in front of the text so far, so the tests run in reverse of the order
    // read: Shift, Alt, then Ctrl.
    if (code & HOTKEY_SHIFT)
        text.prepend(QStringLiteral("Shift-"));
    if (code & HOTKEY_ALT)
        text.prepend(QStringLiteral("Alt-"));
    if (code & HOTKEY_CTRL)
        text.prepend(QStringLiteral("Ctrl-"));
    return text;
}
